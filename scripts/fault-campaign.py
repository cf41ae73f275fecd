#!/usr/bin/env python3
"""The fault campaign: runs the five programs through full disks, signals,
odd paths, every truncation and seeded corruptions of their inputs, endless
inputs and outputs no disk holds, and concurrent writers of one output, and
prints for each class the cases run and the failures.

A failure is a crash or a sanitizer report (a death by a signal nobody
sent), a hang (past the time limit), a run that reports success on an input
it could not convert whole, a failure without a message, a temporary file
left behind, a partial output under OUT's name or an old OUT changed, or a
concurrent run's output that is not one whole output.

    scripts/fault-campaign.py [--build DIR] [--scale N] [--seed S] [--keep]

DIR is a build directory (build/default by default); N multiplies the
seeded corruptions and signal delays (1 by default). The full-disk class
mounts small tmpfs file systems and runs only as root. Python 3's standard
library only; the programs need nothing beyond their build.
"""

import argparse
import os
import random
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FIXTURES = os.path.join(ROOT, "tests", "fixtures")
TIME_LIMIT = 30          # seconds a run may take before it counts as a hang
RSS_LIMIT_KB = 400 * 1024
SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGPIPE]


class Campaign:
    def __init__(self, build, work):
        self.bin = {p: os.path.join(build, "src", p) for p in
                    ["trackweld", "sdiftracks", "mqdump", "mqsynth", "mqhead"]}
        self.work = work
        self.counts = {}
        self.failures = {}
        self.details = []
        self.kinds = {}

    def note(self, cls, fault, what):
        self.counts[cls] = self.counts.get(cls, 0) + 1
        if fault:
            self.failures[cls] = self.failures.get(cls, 0) + 1
            kind = (cls, what.split(" ")[0] + " " + re.sub(r"[0-9]+", "N", fault)[:80])
            self.kinds[kind] = self.kinds.get(kind, 0) + 1
            if self.kinds[kind] <= 2:
                self.details.append(f"{cls}: {what}: {fault}")
        else:
            self.failures.setdefault(cls, 0)

    def run(self, args, cwd=None, stdin=subprocess.DEVNULL, stdout_path=None, env=None, timeout=TIME_LIMIT):
        """Runs one program; (status, stdout, stderr, signal or 0, hung, peak RSS in KiB)."""
        out = open(stdout_path, "wb") if stdout_path else subprocess.PIPE
        e = dict(os.environ, SOURCE_DATE_EPOCH="0")
        if env:
            e.update(env)
        before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        p = subprocess.Popen(args, cwd=cwd, stdin=stdin, stdout=out, stderr=subprocess.PIPE, env=e,
                             restore_signals=True)
        try:
            o, r = p.communicate(timeout=timeout)
            hung = False
        except subprocess.TimeoutExpired:
            p.kill()
            o, r = p.communicate()
            hung = True
        if stdout_path:
            out.close()
        rss = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        status = p.returncode
        sig = -status if status < 0 else 0
        return status, o or b"", r or b"", sig, hung, max(rss, before)


def temp_files(d):
    return sorted(n for n in os.listdir(d) if n.startswith(".") and ".tmp-" in n)


def fresh_dir(base, name):
    d = os.path.join(base, name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    return d


def crash_fault(status, err, sig, hung):
    if hung:
        return "hang"
    if sig:
        return f"died of signal {sig}"
    if b"Sanitizer" in err or b"runtime error" in err:
        return "sanitizer report"
    return ""


# The forms each program is run in: (name, program, args with @IN/@OUT, input kind).
def forms(c):
    return [
        ("trackweld", "trackweld", ["@IN", "@HEAD", "@OUT"], "sdif", ".mq"),
        ("sdiftracks", "sdiftracks", ["@IN", "@OUT"], "sdif", ".sdif"),
        ("sdiftracks --hop", "sdiftracks", ["--hop", "0.005", "@IN", "@OUT"], "sdif", ".sdif"),
        ("mqdump --sdif", "mqdump", ["--sdif", "@OUT", "@IN"], "mq", ".sdif"),
        ("mqdump --svg", "mqdump", ["--svg", "@OUT", "@IN"], "mq", ".svg"),
        ("mqdump --check", "mqdump", ["--check", "@IN"], "mq", None),
        ("mqdump --json", "mqdump", ["--json", "@IN"], "mq", None),
        ("mqsynth", "mqsynth", ["@IN", "@OUT"], "mq", ".wav"),
        ("mqsynth --normalize", "mqsynth", ["--normalize", "@IN", "@OUT"], "mq", ".wav"),
        ("mqhead --from", "mqhead", ["--from", "@IN", "@OUT"], "mq", ".head"),
    ]


def args_of(c, form, inp, out, head):
    return [c.bin[form[1]]] + [inp if a == "@IN" else out if a == "@OUT" else head if a == "@HEAD" else a
                               for a in form[2]]


# Judges a run of a tool on a damaged input: no crash, a message with every
# failure, no temporary file, and no partial output under OUT's name.
def judge_damaged(c, cls, form, data, d, head, what, cut_frame=None):
    inp = os.path.join(d, "in")
    with open(inp, "wb") as f:
        f.write(data)
    out = os.path.join(d, "out" + (form[4] or ""))
    if os.path.exists(out):
        os.remove(out)
    status, o, err, sig, hung, _ = c.run(args_of(c, form, inp, out, head), cwd=d)
    fault = crash_fault(status, err, sig, hung)
    if not fault and temp_files(d):
        fault = "temporary file left"
    if not fault and form[1] == "trackweld":
        completed = o.endswith(b"File conversion completed")
        if status == 0 and not completed:
            fault = "exit 0 without the completion message"
        if status == 0 and b"incomplete SDIF file" in err:
            fault = "exit 0 after the incomplete-file message"
        if status not in (0, 1):
            fault = f"exit status {status}"
        if status == 1 and not err and not o.endswith(b"file write error\n"):
            fault = "failure without a message"
        if cut_frame is not None and not fault:
            message = f"\nincomplete SDIF file: it ends inside the header of frame {cut_frame}".encode()
            if status != 1 or not err.endswith(message) or not completed:
                fault = f"a file cut inside the header of frame {cut_frame}: status {status}, {err[-80:]!r}"
    elif not fault:
        # --check reports the problems it finds on standard output, status 1.
        said = o.strip() if form[0] == "mqdump --check" and status == 1 else err.strip()
        if status != 0 and not said:
            fault = "failure without a message"
        if status != 0 and form[4] and os.path.exists(out):
            fault = "an output left by a failed run"
        if status == 0 and form[4] and not os.path.exists(out):
            fault = "success without an output"
    c.note(cls, fault, f"{form[0]} {what}")


def inputs(c, d, head):
    sdif = {n: open(os.path.join(FIXTURES, n), "rb").read() for n in ["worked_example.sdif", "synth_late.sdif"]}
    mq = {"worked_example.mq": open(os.path.join(FIXTURES, "worked_example.mq"), "rb").read()}
    # A real MQ file from the converter, for more records.
    out = os.path.join(d, "late.mq")
    c.run([c.bin["trackweld"], os.path.join(FIXTURES, "synth_late.sdif"), head, out])
    mq["late.mq"] = open(out, "rb").read()
    return sdif, mq


def frame_starts(data):
    """The offsets of the frames of a whole SDIF file."""
    starts, at = [], 8 + struct.unpack(">i", data[4:8])[0]
    while at + 8 <= len(data):
        starts.append(at)
        at += 8 + struct.unpack(">i", data[at + 4:at + 8])[0]
    return starts


def class_truncations(c, base, head, sdif, mq):
    d = fresh_dir(base, "trunc")
    for form in forms(c):
        pool = sdif if form[3] == "sdif" else mq
        for name, data in pool.items():
            # The converter fails, after its summary, on a file cut inside a
            # frame header past the signature.
            inside_header = {}
            if form[1] == "trackweld":
                for k, start in enumerate(frame_starts(data)):
                    for n in range(start + 4, start + 24):
                        inside_header[n] = k + 1
            step = 1 if len(data) < 2000 else 3
            for n in range(0, len(data), step):
                judge_damaged(c, "truncations", form, data[:n], d, head, f"{name} cut at {n}",
                              inside_header.get(n))


def class_corruptions(c, base, head, sdif, mq, scale, seed):
    d = fresh_dir(base, "corrupt")
    rng = random.Random(seed)
    for form in forms(c):
        pool = sdif if form[3] == "sdif" else mq
        for name, data in pool.items():
            for k in range(60 * scale):
                b = bytearray(data)
                for _ in range(rng.choice([1, 1, 2, 4, 8])):
                    at = rng.randrange(len(b))
                    b[at] = rng.choice([0, 0xff, 0x7f, 0x80, rng.randrange(256)])
                judge_damaged(c, "corruptions", form, bytes(b), d, head, f"{name} corruption {k}")


def reference(c, form, inp, head, d):
    out = os.path.join(d, "ref" + form[4])
    c.run(args_of(c, form, inp, out, head), cwd=d)
    return open(out, "rb").read()


def class_signals(c, base, head, scale):
    d = fresh_dir(base, "signals")
    # Inputs whose outputs take a while to write.
    long_mq = os.path.join(d, "long.mq")
    with open(long_mq, "wb") as f:
        f.write(mq_bytes(period=120.0, records=[[(0.5, 440.0, 0.0, 1)], [(0.5, 440.0, 0.0, 0)]]))
    many_mq = os.path.join(d, "many.mq")
    with open(many_mq, "wb") as f:
        f.write(mq_bytes(period=0.01, records=[[(0.1, 100.0 * (i + 1), 0.0, i + 1) for i in range(20)]] * 60000))
    long_sdif = os.path.join(d, "long.sdif")
    with open(long_sdif, "wb") as f:
        f.write(sdif_bytes([(0.0, [(1, 440.0, 0.5, 0.0)]), (200.0, [(1, 440.0, 0.5, 0.0)])]))
    big_sdif = os.path.join(d, "big.sdif")
    with open(big_sdif, "wb") as f:
        f.write(sdif_bytes([(0.01 * k, [(i + 1, 100.0 * (i + 1), 0.01, 0.0) for i in range(100)])
                            for k in range(3000)]))
    cases = [
        ("trackweld", "trackweld", ["@IN", "@HEAD", "@OUT"], big_sdif, ".mq"),
        ("sdiftracks --hop", "sdiftracks", ["--hop", "0.0001", "@IN", "@OUT"], long_sdif, ".sdif"),
        ("mqdump --sdif", "mqdump", ["--sdif", "@OUT", "@IN"], many_mq, ".sdif"),
        ("mqdump --svg", "mqdump", ["--svg", "@OUT", "@IN"], many_mq, ".svg"),
        ("mqsynth", "mqsynth", ["@IN", "@OUT"], long_mq, ".wav"),
        ("mqsynth --normalize", "mqsynth", ["--normalize", "@IN", "@OUT"], long_mq, ".wav"),
        ("mqhead --from", "mqhead", ["--from", "@IN", "@OUT"], many_mq, ".head"),
    ]
    rng = random.Random(7)
    for name, prog, args, inp, ext in cases:
        form = (name, prog, args, None, ext)
        ref = reference(c, form, inp, head, d)
        for sig in SIGNALS:
            for k in range(3 * scale):
                old = k % 2 == 1
                run_dir = fresh_dir(d, "run")
                out = os.path.join(run_dir, "out" + ext)
                if old:
                    with open(out, "wb") as f:
                        f.write(b"old")
                e = dict(os.environ, SOURCE_DATE_EPOCH="0")
                p = subprocess.Popen(args_of(c, form, inp, out, head), cwd=run_dir, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=e, restore_signals=True)
                time.sleep(rng.uniform(0, 0.15))
                p.send_signal(sig)
                try:
                    _, err = p.communicate(timeout=TIME_LIMIT)
                except subprocess.TimeoutExpired:
                    p.kill()
                    _, err = p.communicate()
                    c.note("signals", "hang", f"{name} {sig.name}")
                    continue
                fault = ""
                if p.returncode not in (0, -sig):
                    fault = f"exit {p.returncode}, not the signal's"
                elif temp_files(run_dir):
                    fault = "temporary file left"
                elif prog != "trackweld":
                    now = open(out, "rb").read() if os.path.exists(out) else None
                    if now is not None and now != ref and not (old and now == b"old"):
                        fault = "a partial or mixed OUT"
                    if p.returncode == -sig and not old and now is not None and now != ref:
                        fault = "a partial OUT"
                if b"Sanitizer" in err:
                    fault = "sanitizer report"
                c.note("signals", fault, f"{name} {sig.name} after {'an old OUT' if old else 'no OUT'}")


def class_disk_full(c, base, head, sdif, mq):
    if os.geteuid() != 0:
        print("disk full: skipped (mounting a tmpfs needs root)", file=sys.stderr)
        return
    d = fresh_dir(base, "diskfull")
    disk = os.path.join(d, "disk")
    os.makedirs(disk)
    big_mq = os.path.join(d, "many.mq")
    with open(big_mq, "wb") as f:
        f.write(mq_bytes(period=0.01, records=[[(0.1, 100.0 * (i + 1), 0.0, i + 1) for i in range(8)]] * 8000))
    long_mq = os.path.join(d, "long.mq")
    with open(long_mq, "wb") as f:
        f.write(mq_bytes(period=60.0, records=[[(0.5, 440.0, 0.0, 1)], [(0.5, 440.0, 0.0, 0)]]))
    hetro = os.path.join(FIXTURES, "hetro_tone.sdif")
    cases = [
        ("trackweld", "trackweld", ["@IN", "@HEAD", "@OUT"], hetro, ".mq"),
        ("sdiftracks", "sdiftracks", ["@IN", "@OUT"], hetro, ".sdif"),
        ("sdiftracks --hop", "sdiftracks", ["--hop", "0.001", "@IN", "@OUT"], hetro, ".sdif"),
        ("mqdump --sdif", "mqdump", ["--sdif", "@OUT", "@IN"], big_mq, ".sdif"),
        ("mqdump --svg", "mqdump", ["--svg", "@OUT", "@IN"], big_mq, ".svg"),
        ("mqsynth", "mqsynth", ["@IN", "@OUT"], long_mq, ".wav"),
        ("mqsynth flac", "mqsynth", ["--bits", "16", "@IN", "@OUT"], long_mq, ".flac"),
        ("mqsynth --normalize", "mqsynth", ["--normalize", "@IN", "@OUT"], long_mq, ".wav"),
        ("mqhead --from", "mqhead", ["--from", "@IN", "@OUT"], big_mq, ".head"),
    ]
    for size in ["8k", "32k", "128k", "512k", "2m"]:
        for fill in [0, 1, 3, 7]:   # kibibytes left free of the size, by a filler file (0: none)
            for name, prog, args, inp, ext in cases:
                for old in (False, True):
                    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", disk], check=True)
                    try:
                        out = os.path.join(disk, "out" + ext)
                        if old:
                            with open(out, "wb") as f:
                                f.write(b"old")
                        if fill:
                            fill_to(disk, fill * 1024)
                        form = (name, prog, args, None, ext)
                        status, o, err, sig, hung, _ = c.run(args_of(c, form, inp, out, head), cwd=d)
                        fault = crash_fault(status, err, sig, hung)
                        now = open(out, "rb").read() if os.path.exists(out) else None
                        if not fault and temp_files(disk):
                            fault = "temporary file left"
                        if not fault and prog == "trackweld":
                            if status == 0 and not o.endswith(b"File conversion completed"):
                                fault = "exit 0 without completion"
                            if status == 1 and not (err or o.endswith(b"file write error\n")):
                                fault = "failure without a message"
                        elif not fault:
                            if status != 0 and (not err.strip() or err.rstrip().endswith(b":")):
                                fault = "no cause named: " + err.decode(errors="replace").strip()
                            if status != 0 and now is not None and now != (b"old" if old else None):
                                fault = "a partial OUT, or the old one changed"
                            if status == 0 and (now is None or now == b"old"):
                                fault = "success without the output"
                        c.note("disk full", fault, f"{name} on {size} with {fill} KiB free"
                                                   f"{', over an old OUT' if old else ''}")
                    finally:
                        subprocess.run(["umount", "-l", disk], check=False)


def fill_to(d, free):
    st = os.statvfs(d)
    have = st.f_bavail * st.f_frsize
    with open(os.path.join(d, "filler"), "wb") as f:
        try:
            f.write(b"f" * max(0, have - free))
        except OSError:
            pass


def class_paths(c, base, head, sdif, mq):
    d = fresh_dir(base, "paths")
    sd = os.path.join(FIXTURES, "worked_example.sdif")
    mqf = os.path.join(FIXTURES, "worked_example.mq")
    outs = [
        ("trackweld", lambda o: [c.bin["trackweld"], sd, head, o], ".mq"),
        ("sdiftracks", lambda o: [c.bin["sdiftracks"], sd, o], ".sdif"),
        ("mqdump --sdif", lambda o: [c.bin["mqdump"], "--sdif", o, mqf], ".sdif"),
        ("mqdump --svg", lambda o: [c.bin["mqdump"], "--svg", o, mqf], ".svg"),
        ("mqsynth", lambda o: [c.bin["mqsynth"], mqf, o], ".wav"),
        ("mqhead", lambda o: [c.bin["mqhead"], "--string", "1=x", o], ".head"),
    ]
    os.makedirs(os.path.join(d, "adir.x"), exist_ok=True)
    for name, argv, ext in outs:
        good = [os.path.join(d, "n" * (length - len(ext)) + ext) for length in range(240, 256)]
        good += [os.path.join(d, "é" * 120 + ext), os.path.join(d, "sp ace'\"$(x)" + ext),
                 os.path.join(d, "-dash" + ext), "/dev/null" if name == "trackweld" else None]
        for o in [g for g in good if g]:
            if ext == ".wav" and o == "/dev/null":
                continue
            status, out, err, sig, hung, _ = c.run(argv(o), cwd=d)
            fault = crash_fault(status, err, sig, hung)
            if not fault and status != 0:
                fault = f"exit {status}: {err[:200]!r}"
            if not fault and o != "/dev/null" and not os.path.exists(o):
                fault = "no output"
            if not fault and temp_files(d):
                fault = "temporary file left"
            c.note("paths", fault, f"{name} to {os.path.basename(o)[:40]}... ({len(os.path.basename(o))} bytes)")
            if o != "/dev/null" and os.path.exists(o):
                os.remove(o)
        bad = [os.path.join(d, "missing", "out" + ext), os.path.join(d, "adir.x"),
               os.path.join(d, "n" * 256 + ext)]
        for o in bad:
            status, out, err, sig, hung, _ = c.run(argv(o), cwd=d)
            fault = crash_fault(status, err, sig, hung)
            if not fault and status == 0:
                fault = "success on an impossible output"
            if not fault and not err.strip():
                fault = "failure without a message"
            if not fault and temp_files(d):
                fault = "temporary file left"
            c.note("paths", fault, f"{name} refused {os.path.basename(o)[:40]}")
        # A kept mode.
        o = os.path.join(d, "mode" + ext)
        with open(o, "wb") as f:
            f.write(b"old")
        os.chmod(o, 0o640)
        status, out, err, sig, hung, _ = c.run(argv(o), cwd=d)
        mode = os.stat(o).st_mode & 0o7777
        fault = crash_fault(status, err, sig, hung) or ("" if name == "trackweld" or mode == 0o640 else f"mode {mode:o}")
        c.note("paths", fault, f"{name} over a file of mode 640")
        os.remove(o)


def class_resources(c, base, head):
    d = fresh_dir(base, "resources")
    endless = [
        ("trackweld", [c.bin["trackweld"], "/dev/zero", head, os.path.join(d, "o.mq")]),
        ("trackweld head", [c.bin["trackweld"], os.path.join(FIXTURES, "worked_example.sdif"), "/dev/zero",
                            os.path.join(d, "o.mq")]),
        ("sdiftracks", [c.bin["sdiftracks"], "--info", "/dev/zero"]),
        ("mqdump", [c.bin["mqdump"], "--stats", "/dev/zero"]),
        ("mqdump --sdif", [c.bin["mqdump"], "--sdif", os.path.join(d, "o.sdif"), "/dev/zero"]),
        ("mqsynth", [c.bin["mqsynth"], "/dev/zero", os.path.join(d, "o.wav")]),
        ("mqhead", [c.bin["mqhead"], "--from", "/dev/zero", os.path.join(d, "o.head")]),
        ("mqdump urandom", [c.bin["mqdump"], "--stats", "/dev/urandom"]),
        ("sdiftracks urandom", [c.bin["sdiftracks"], "--info", "/dev/urandom"]),
    ]
    # An endless input ends with a message, or is read on and on in flat
    # memory; then SIGTERM ends it, leaving no temporary file.
    for name, argv in endless:
        p = subprocess.Popen(argv, cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, restore_signals=True)
        try:
            _, err = p.communicate(timeout=5)
            fault = crash_fault(p.returncode, err, -p.returncode if p.returncode < 0 else 0, False)
            if not fault and p.returncode != 0 and not err.strip():
                fault = "failure without a message"
            how = f"ended with status {p.returncode}"
        except subprocess.TimeoutExpired:
            rss = peak_rss_kb(p.pid)
            p.terminate()
            try:
                _, err = p.communicate(timeout=TIME_LIMIT)
            except subprocess.TimeoutExpired:
                p.kill()
                _, err = p.communicate()
            fault = "" if rss < RSS_LIMIT_KB else f"peak RSS {rss} KiB while reading"
            if not fault and p.returncode != -signal.SIGTERM:
                fault = f"SIGTERM gave status {p.returncode}"
            how = f"still reading after 5 s in {rss} KiB, then ended by SIGTERM"
        if not fault and temp_files(d):
            fault = "temporary file left"
        c.note("resource bounds", fault, f"{name} on an endless input ({how})")
    # Outputs no disk holds: refused at once, before anything is written.
    # Outputs no disk holds, on a tmpfs of 64 MiB (as root): refused at
    # once, before anything is written.
    huge_sdif = os.path.join(d, "huge.sdif")
    with open(huge_sdif, "wb") as f:
        f.write(sdif_bytes([(0.0, [(1, 440.0, 0.5, 0.0)]), (990000.0, [(1, 440.0, 0.5, 0.0)])]))
    huge_mq = os.path.join(d, "huge.mq")
    with open(huge_mq, "wb") as f:
        f.write(mq_bytes(period=3600.0, records=[[(0.5, 440.0, 0.0, 1)], [(0.5, 440.0, 0.0, 0)]]))
    small = os.path.join(d, "small")
    os.makedirs(small)
    if os.geteuid() == 0 and subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m", "tmpfs", small]).returncode == 0:
        try:
            for name, argv in [("sdiftracks --hop 0.01 over 990 000 s",
                                [c.bin["sdiftracks"], "--hop", "0.01", huge_sdif, os.path.join(small, "h.sdif")]),
                               ("mqsynth of an hour", [c.bin["mqsynth"], huge_mq, os.path.join(small, "h.wav")]),
                               ("mqsynth --normalize of an hour",
                                [c.bin["mqsynth"], "--normalize", huge_mq, os.path.join(small, "h.wav")])]:
                start = time.monotonic()
                status, out, err, sig, hung, rss = c.run(argv, cwd=d, timeout=60)
                took = time.monotonic() - start
                fault = crash_fault(status, err, sig, hung)
                if not fault and status == 0:
                    fault = "exit 0"
                if not fault and b"the output would take" not in err:
                    fault = "not refused for its size: " + err.decode(errors="replace").strip()[:100]
                if not fault and took > 5:
                    fault = f"took {took:.1f} s to refuse"
                if not fault and os.listdir(small):
                    fault = "something was written"
                c.note("resource bounds", fault, f"{name}: {err.decode(errors='replace').strip()[:160]}")
        finally:
            subprocess.run(["umount", "-l", small])
    # Memory stays flat: a large input takes no more memory than a small one.
    many_mq = os.path.join(d, "many.mq")
    with open(many_mq, "wb") as f:
        f.write(mq_bytes(period=0.01, records=[[(0.1, 100.0 * (i + 1), 0.0, i + 1) for i in range(20)]] * 100000))
    for name, argv in [("mqdump --json", [c.bin["mqdump"], "--json", many_mq]),
                       ("mqdump --check", [c.bin["mqdump"], "--check", many_mq]),
                       ("mqdump --sdif", [c.bin["mqdump"], "--sdif", os.path.join(d, "m.sdif"), many_mq])]:
        status, out, err, sig, hung, rss = measured_rss(argv, d)
        fault = crash_fault(status, err, sig, hung) or ("" if rss < RSS_LIMIT_KB else f"peak RSS {rss} KiB")
        c.note("resource bounds", fault, f"{name} on 100 000 records")


def peak_rss_kb(pid):
    try:
        for line in open(f"/proc/{pid}/status"):
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def measured_rss(argv, d):
    p = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", os.path.join(d, "rss")] + argv, cwd=d,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=120)
    rss = int(open(os.path.join(d, "rss")).read().split()[-1])
    return p.returncode, b"", p.stderr, 0, False, rss


def class_concurrency(c, base, head):
    d = fresh_dir(base, "concurrency")
    sd = os.path.join(FIXTURES, "synth_late.sdif")
    mqf = os.path.join(d, "late.mq")
    c.run([c.bin["trackweld"], sd, head, mqf])
    variants = [
        ("sdiftracks", lambda o, k: [c.bin["sdiftracks"], "--hop", f"{0.001 * (k + 1)}", sd, o], ".sdif"),
        ("mqdump --sdif", lambda o, k: [c.bin["mqdump"], "--sdif", o, mqf], ".sdif"),
        ("mqdump --svg", lambda o, k: [c.bin["mqdump"], "--svg", o, "--frames", f"{k}:", mqf], ".svg"),
        ("mqsynth", lambda o, k: [c.bin["mqsynth"], "--gain", f"-{k}", mqf, o], ".wav"),
        ("mqhead", lambda o, k: [c.bin["mqhead"], "--string", f"1=writer {k}", o], ".head"),
        ("trackweld", lambda o, k: [c.bin["trackweld"], sd, head, o], ".mq"),
    ]
    writers = 8
    for name, argv, ext in variants:
        # What each writer gives alone.
        alone = []
        for k in range(writers):
            o = os.path.join(d, f"alone{k}{ext}")
            status, _, err, _, _, _ = c.run(argv(o, k), cwd=d)
            alone.append(open(o, "rb").read() if status == 0 else None)
            os.remove(o) if os.path.exists(o) else None
        if None in alone:
            c.note("concurrency", "a writer fails alone", name)
            continue
        for round_ in range(5):
            o = os.path.join(d, "shared" + ext)
            with ThreadPoolExecutor(writers) as pool:
                results = list(pool.map(lambda k: c.run(argv(o, k), cwd=d), range(writers)))
            fault = ""
            for status, _, err, sig, hung, _ in results:
                fault = fault or crash_fault(status, err, sig, hung) or (f"exit {status}: {err[:100]!r}"
                                                                          if status != 0 else "")
            final = open(o, "rb").read() if os.path.exists(o) else None
            if not fault and name != "trackweld" and final not in alone:
                fault = "the output is no one writer's whole output"
            if not fault and temp_files(d):
                fault = "temporary file left"
            c.note("concurrency", fault, f"{writers} {name} writers at once, round {round_}")
            os.remove(o) if os.path.exists(o) else None


def be_float(v):
    return struct.pack(">f", v)


def mq_bytes(period, records):
    strings = [b"tone.wav", b"campaign", b"", b"", b"", b"", b"", b"", b"", b"Thu Jan 01 00:00:00 1970\n"]
    out = b"".join(s + b"\0" for s in strings)
    values = [b"\0" * 4, be_float(44100.0), be_float(period * len(records)), be_float(1.0), be_float(10.0),
              be_float(period), struct.pack(">i", 4096), b"\0" * 4, b"\0" * 4, struct.pack(">i", len(records))]
    out += b"".join(values)
    body = []
    for peaks in records:
        rec = struct.pack(">h", len(peaks)) + b"".join(be_float(a) + be_float(f) + be_float(p) + struct.pack(">h", l)
                                                       for a, f, p, l in peaks)
        body.append(rec)
    return out + b"".join(body)


def sdif_bytes(frames):
    out = b"SDIF" + struct.pack(">iii", 8, 3, 1)
    for t, rows in frames:
        data = b"".join(struct.pack(">ffff", i, f, a, p) for i, f, a, p in rows)
        matrix = b"1TRC" + struct.pack(">iii", 4, len(rows), 4) + data
        matrix += b"\0" * ((-len(matrix)) % 8)
        body = struct.pack(">dii", t, 0, 1) + matrix
        out += b"1TRC" + struct.pack(">i", len(body)) + body
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    ap.add_argument("--scale", type=int, default=1)
    ap.add_argument("--seed", type=int, default=17)
    ap.add_argument("--keep", action="store_true", help="keep the work directory")
    ap.add_argument("--only", action="append", help="run only this class (may be repeated)")
    opts = ap.parse_args()
    work = tempfile.mkdtemp(prefix="fault-campaign-")
    c = Campaign(os.path.abspath(opts.build), work)
    for p, path in c.bin.items():
        if not os.access(path, os.X_OK):
            sys.exit(f"fault-campaign: {path}: not built (cmake --workflow --preset default)")
    head = os.path.join(work, "tone.head")
    c.run([c.bin["mqhead"], "--string", "1=tone.wav", head])
    sdif, mq = inputs(c, work, head)
    started = time.monotonic()
    timings = []
    for label, run in [
        ("disk full", lambda: class_disk_full(c, work, head, sdif, mq)),
        ("signals", lambda: class_signals(c, work, head, opts.scale)),
        ("paths", lambda: class_paths(c, work, head, sdif, mq)),
        ("truncations", lambda: class_truncations(c, work, head, sdif, mq)),
        ("corruptions", lambda: class_corruptions(c, work, head, sdif, mq, opts.scale, opts.seed)),
        ("resource bounds", lambda: class_resources(c, work, head)),
        ("concurrency", lambda: class_concurrency(c, work, head)),
    ]:
        if opts.only and label not in opts.only:
            continue
        t = time.monotonic()
        run()
        timings.append((label, time.monotonic() - t))
    total = time.monotonic() - started
    print(f"{'class':<16} {'cases':>7} {'failures':>9} {'seconds':>8}")
    for (cls, kind), n in sorted(c.kinds.items()):
        print(f"  {n:>6} x {cls}: {kind}", file=sys.stderr)
    for label, seconds in timings:
        print(f"{label:<16} {c.counts.get(label, 0):>7} {c.failures.get(label, 0):>9} {seconds:>8.1f}")
    print(f"{'all':<16} {sum(c.counts.values()):>7} {sum(c.failures.values()):>9} {total:>8.1f}")
    for line in c.details:
        print("  " + line, file=sys.stderr)
    if opts.keep:
        print(f"work directory: {work}", file=sys.stderr)
    else:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(1 if sum(c.failures.values()) else 0)


if __name__ == "__main__":
    main()

// render_bench: how fast mqsynth renders and how much memory it takes.
// A harmonic SDIF file of 300 partials (20,000 frames, 116 s of sound at the
// generator's 5.8 ms hop) is converted by trackweld, then rendered with the
// cubic phase, the running phase, and --normalize. Each render is timed
// (best of --repeat runs, wall clock and CPU) against the sound's duration;
// the target is 50 times real time. Peak resident memory must stay under
// 64 MB, and must not grow when the file is ten times shorter or longer.
//
//     render_bench [--repeat N] [--frames N]
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "child_run.h"
#include "synth_sdif.h"

namespace {

[[noreturn]] void die(const std::string &what)
{
    std::fprintf(stderr, "render_bench: %s\n", what.c_str());
    std::exit(1);
}

// Runs args with the output discarded, repeat times; the best figures.
ChildRun run_best(int repeat, const std::vector<std::string> &args)
{
    return best_run("render_bench", repeat, args);
}

const char *verdict(bool ok)
{
    return ok ? "ok" : "MISSED";
}

// An MQ file of frames x 300 harmonic partials; its duration in seconds.
std::string make_mq(const std::string &dir, int frames, double *duration)
{
    SynthParams p;
    p.spectrum = SPECTRUM_HARMONIC;
    p.frames = frames;
    p.partials = 300;
    std::string sdif = dir + "/render.sdif";
    std::string mq = dir + "/render-" + std::to_string(frames) + ".mq";
    if (write_synth_sdif(&p, sdif.c_str()) != 0)
        die("cannot write " + sdif);
    run_best(1, {TRACKWELD_BIN, sdif, BENCH_HEAD, mq});
    std::remove(sdif.c_str());
    *duration = p.start + (frames - 1) * p.hop;
    return mq;
}

} // namespace

int main(int argc, char **argv)
{
    int repeat = 3;
    int frames = 20000;
    for (int i = 1; i < argc; i++) {
        if (i + 1 < argc && std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (i + 1 < argc && std::strcmp(argv[i], "--frames") == 0)
            frames = std::max(10, std::atoi(argv[++i]));
        else
            die("usage: render_bench [--repeat N] [--frames N]");
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/mqsynth-bench-XXXXXX";
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back('\0');
    if (mkdtemp(dir.data()) == nullptr)
        die("cannot make a work directory");
    std::string work = dir.data();
    std::string wav = work + "/out.wav";

    std::printf("mqsynth render benchmark: %s, best of %d run%s\n", MQSYNTH_BIN, repeat, repeat == 1 ? "" : "s");
    double duration = 0;
    std::string mq = make_mq(work, frames, &duration);
    std::printf("\n%d frames x 300 harmonic partials, %.1f s of sound at 44100 Hz, float WAV\n", frames, duration);
    const struct {
        const char *label;
        std::vector<std::string> flags;
    } modes[] = {{"--phase", {"--phase"}}, {"--no-phase", {"--no-phase"}}, {"--normalize", {"--normalize"}}};
    for (const auto &mode : modes) {
        std::vector<std::string> args = {MQSYNTH_BIN};
        args.insert(args.end(), mode.flags.begin(), mode.flags.end());
        args.insert(args.end(), {mq, wav});
        ChildRun m = run_best(repeat, args);
        double speed = duration / m.seconds;
        std::printf("  %-12s %6.3f s wall (%5.0fx real time, target >= 50: %s), %6.3f s CPU (%5.0fx), peak RSS %6ld KiB"
                    " (target < 64 MB: %s)\n",
                    mode.label, m.seconds, speed, verdict(speed >= 50), m.cpu_seconds, duration / m.cpu_seconds,
                    m.max_rss_kb, verdict(m.max_rss_kb < 64 * 1024));
    }

    // Memory against the file's length.
    std::printf("\nPeak memory against length, --phase:\n");
    long base = 0;
    for (int n : {frames / 10, frames, frames * 2}) {
        double d = 0;
        std::string file = n == frames ? mq : make_mq(work, n, &d);
        ChildRun m = run_best(1, {MQSYNTH_BIN, "--phase", file, wav});
        std::printf("  %6d frames: peak RSS %6ld KiB", n, m.max_rss_kb);
        if (base > 0)
            std::printf(" (x%.3f of the shortest, target <= 1.10: %s)", static_cast<double>(m.max_rss_kb) / base,
                        verdict(m.max_rss_kb <= base + base / 10));
        std::printf("\n");
        base = base > 0 ? base : m.max_rss_kb;
        if (file != mq)
            std::remove(file.c_str());
    }
    std::remove(mq.c_str());
    std::remove(wav.c_str());
    rmdir(work.c_str());
    return 0;
}

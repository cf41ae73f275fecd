// render_bench: how fast mqsynth renders and how much memory it takes.
// A harmonic SDIF file of 300 partials (20,000 frames, 116 s of sound at the
// generator's 5.8 ms hop) is converted by trackweld, then rendered with the
// cubic phase, the running phase, and --normalize. Each render is timed
// (best of --repeat runs, wall clock and CPU) against the sound's duration;
// the target is 50 times real time. Peak resident memory must stay under
// 64 MB, and must not grow when the file is ten times shorter or longer.
// Then each clone of the oscillator loop the processor runs (chosen through
// MQSYNTH_OSCILLATOR) and the default choice of every build given with
// --mqsynth render the cubic phase in interleaved rounds, each figure the
// median of the rounds; the target there is 150 times real time for the
// AVX-512 clone, and every clone must write the same bytes. Every timed run
// writes a new sound file: the last one is removed before it, outside the
// timing.
//
//     render_bench [--repeat N] [--frames N] [--mqsynth PATH]...
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "child_run.h"
#include "mqsynth/oscillator.h"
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

// The same, the sound file wav removed before each run.
ChildRun render_fresh(int repeat, const std::vector<std::string> &args, const std::string &wav)
{
    return best_fresh_run("render_bench", repeat, args, wav);
}

// One row of the clone rounds: a build, and the clone it is told to use
// ("" for its own choice).
struct CloneRow {
    std::string build;
    std::string clone;
    std::string wav;
    std::vector<double> seconds;
};

// The clones in interleaved rounds; 0 when every row wrote the first row's bytes.
int clone_section(const std::vector<std::string> &builds, const std::string &mq, double duration,
                  const std::string &work, int repeat)
{
    std::vector<CloneRow> rows;
    for (const std::string &build : builds)
        rows.push_back({build, "", "", {}});
    for (OscillatorClone clone : {OSCILLATOR_PORTABLE, OSCILLATOR_AVX2, OSCILLATOR_AVX512})
        if (oscillator_clone_runs(clone))
            rows.push_back({builds[0], oscillator_clone_name(clone), "", {}});
    for (size_t r = 0; r < rows.size(); r++)
        rows[r].wav = work + "/clone" + std::to_string(r) + ".wav";
    std::printf("\nClones of the oscillator loop, --phase, median of %d interleaved rounds (this processor runs the "
                "%s clone at best):\n",
                repeat, oscillator_clone_name(best_oscillator_clone()));
    for (int round = 0; round < repeat; round++) {
        for (CloneRow &row : rows) {
            if (row.clone.empty())
                unsetenv("MQSYNTH_OSCILLATOR");
            else
                setenv("MQSYNTH_OSCILLATOR", row.clone.c_str(), 1);
            row.seconds.push_back(render_fresh(1, {row.build, "--phase", mq, row.wav}, row.wav).seconds);
        }
    }
    unsetenv("MQSYNTH_OSCILLATOR");
    int status = 0;
    for (const CloneRow &row : rows) {
        double t = median_seconds(row.seconds), speed = duration / t;
        bool judged = row.clone == oscillator_clone_name(OSCILLATOR_AVX512);
        std::printf("  %-9s %6.3f s (%5.0fx real time", row.clone.empty() ? "(default)" : row.clone.c_str(), t, speed);
        if (judged)
            std::printf(", target >= 150: %s", target_verdict(speed >= 150));
        if (&row != &rows[0]) {
            bool same = same_output_bytes(rows[0].wav, row.wav);
            std::printf("; x%.2f the time of the first row, %s", t / median_seconds(rows[0].seconds),
                        same ? "the same bytes" : "the bytes DIFFER");
            status = same ? status : 1;
        }
        std::printf(")  %s\n", row.build.c_str());
    }
    for (const CloneRow &row : rows)
        std::remove(row.wav.c_str());
    return status;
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
    std::vector<std::string> builds;
    const char *usage = "usage: render_bench [--repeat N] [--frames N] [--mqsynth PATH]...";
    parse_tool_bench_args(argc, argv, "render_bench", usage, "--mqsynth", MQSYNTH_BIN, &repeat, &frames, &builds);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string work = make_work_dir("render_bench", "mqsynth-bench");
    std::string wav = work + "/out.wav";

    std::printf("mqsynth render benchmark: %s, best of %d run%s; every run writes a new sound file\n",
                builds[0].c_str(), repeat, repeat == 1 ? "" : "s");
    double duration = 0;
    std::string mq = make_mq(work, frames, &duration);
    std::printf("\n%d frames x 300 harmonic partials, %.1f s of sound at 44100 Hz, float WAV\n", frames, duration);
    const struct {
        const char *label;
        std::vector<std::string> flags;
    } modes[] = {{"--phase", {"--phase"}}, {"--no-phase", {"--no-phase"}}, {"--normalize", {"--normalize"}}};
    for (const auto &mode : modes) {
        std::vector<std::string> args = {builds[0]};
        args.insert(args.end(), mode.flags.begin(), mode.flags.end());
        args.insert(args.end(), {mq, wav});
        ChildRun m = render_fresh(repeat, args, wav);
        double speed = duration / m.seconds;
        std::printf("  %-12s %6.3f s wall (%5.0fx real time, target >= 50: %s), %6.3f s CPU (%5.0fx), peak RSS %6ld KiB"
                    " (target < 64 MB: %s)\n",
                    mode.label, m.seconds, speed, target_verdict(speed >= 50), m.cpu_seconds, duration / m.cpu_seconds,
                    m.max_rss_kb, target_verdict(m.max_rss_kb < 64 * 1024));
    }

    // Memory against the file's length.
    std::printf("\nPeak memory against length, --phase:\n");
    long base = 0;
    for (int n : {frames / 10, frames, frames * 2}) {
        double d = 0;
        std::string file = n == frames ? mq : make_mq(work, n, &d);
        ChildRun m = render_fresh(1, {builds[0], "--phase", file, wav}, wav);
        std::printf("  %6d frames: peak RSS %6ld KiB", n, m.max_rss_kb);
        if (base > 0)
            std::printf(" (x%.3f of the shortest, target <= 1.10: %s)", static_cast<double>(m.max_rss_kb) / base,
                        target_verdict(m.max_rss_kb <= base + base / 10));
        std::printf("\n");
        base = base > 0 ? base : m.max_rss_kb;
        if (file != mq)
            std::remove(file.c_str());
    }
    int status = clone_section(builds, mq, duration, work, repeat);
    std::remove(mq.c_str());
    std::remove(wav.c_str());
    rmdir(work.c_str());
    return status;
}

// mqedit_bench: how fast mqedit edits a large MQ file against mqdump
// --check on the same file, measured in the same run: the conversion of a
// 20,000-frame, 300-partial synthetic analysis (about 80 MB). Each edit runs
// once per round with mqdump --check, the rounds interleaved so that a change
// in the machine's load weighs on all figures alike; each figure is the
// median of the rounds, with the largest peak memory of its runs. Every
// timed run writes a new output file: the last run's is removed before it,
// outside the timing.
//
// Given more than once, --mqedit names the builds to compare in the same
// rounds; their outputs of the last round are then compared byte for byte
// with the first build's.
//
//     mqedit_bench [--repeat N] [--frames N] [--mqedit PATH]...
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_run.h"
#include "synth_sdif.h"

namespace {

[[noreturn]] void die(const std::string &what)
{
    std::fprintf(stderr, "mqedit_bench: %s\n", what.c_str());
    std::exit(1);
}

struct Edit {
    const char *label;
    std::vector<std::string> steps;
};

constexpr double TARGET = 3.0;   // times mqdump --check at most

} // namespace

int main(int argc, char **argv)
{
    int repeat = 5;
    int frames = 20000;
    std::vector<std::string> builds;
    const char *usage = "usage: mqedit_bench [--repeat N] [--frames N] [--mqedit PATH]...";
    parse_tool_bench_args(argc, argv, "mqedit_bench", usage, "--mqedit", MQEDIT_BIN, &repeat, &frames, &builds);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string work = make_work_dir("mqedit_bench", "mqedit-bench");

    SynthParams p;
    p.frames = frames;
    p.partials = 300;
    std::string sdif = work + "/large.sdif", mq = work + "/large.mq";
    if (write_synth_sdif(&p, sdif.c_str()) != 0)
        die("cannot write " + sdif);
    best_run("mqedit_bench", 1, {TRACKWELD_BIN, sdif, BENCH_HEAD, mq});
    std::remove(sdif.c_str());
    struct stat st;
    if (stat(mq.c_str(), &st) != 0)
        die("cannot stat " + mq);

    const std::vector<Edit> edits = {
        {"no step (the input's bytes back)", {}},
        {"--min-length 5 --min-level -40 (a survey first)", {"--min-length", "5", "--min-level", "-40"}},
        {"--band 200:4000 --transpose 700", {"--band", "200:4000", "--transpose", "700"}},
        {"--frames 1000:15000 --stretch 2 --gain -6", {"--frames", "1000:15000", "--stretch", "2", "--gain", "-6"}},
    };
    std::printf("mqedit benchmark: %d frames x %d harmonic partials, %lld bytes of MQ file; median of %d "
                "interleaved rounds,\nevery run writing a new output file (the last one removed before it, outside "
                "the timing)\n",
                p.frames, p.partials, static_cast<long long>(st.st_size), repeat);
    std::vector<double> check_times;
    long check_rss = 0;
    std::vector<std::vector<std::vector<double>>> times(edits.size(), std::vector<std::vector<double>>(builds.size()));
    std::vector<std::vector<long>> rss(edits.size(), std::vector<long>(builds.size(), 0));
    auto output_of = [&work](size_t e, size_t b) {
        return work + "/edit" + std::to_string(e) + "-build" + std::to_string(b) + ".mq";
    };
    for (int round = 0; round < repeat; round++) {
        ChildRun check = best_fresh_stdout_run("mqedit_bench", 1, {MQDUMP_BIN, "--check", mq}, work + "/check.out");
        check_times.push_back(check.seconds);
        check_rss = std::max(check_rss, check.max_rss_kb);
        for (size_t e = 0; e < edits.size(); e++) {
            for (size_t b = 0; b < builds.size(); b++) {
                std::vector<std::string> args = {builds[b]};
                args.insert(args.end(), edits[e].steps.begin(), edits[e].steps.end());
                std::string out = output_of(e, b);
                args.insert(args.end(), {mq, out});
                ChildRun run = best_fresh_run("mqedit_bench", 1, args, out);
                times[e][b].push_back(run.seconds);
                rss[e][b] = std::max(rss[e][b], run.max_rss_kb);
            }
        }
    }
    double check = median_seconds(check_times);
    std::printf("\n  mqdump --check: %.3f s, %ld KB peak memory\n", check, check_rss);
    int status = 0;
    for (size_t e = 0; e < edits.size(); e++) {
        std::printf("\n  %s:\n", edits[e].label);
        for (size_t b = 0; b < builds.size(); b++) {
            double t = median_seconds(times[e][b]);
            std::printf("    %.3f s, ratio %5.2f to mqdump --check (target <= %g: %s), %ld KB peak memory", t,
                        t / check, TARGET, target_verdict(t / check <= TARGET), rss[e][b]);
            if (b > 0)
                std::printf(", x%.2f the time of the first", t / median_seconds(times[e][0]));
            if (builds.size() > 1) {
                std::printf("  %s", builds[b].c_str());
                if (b > 0) {
                    bool same = same_output_bytes(output_of(e, 0), output_of(e, b));
                    std::printf(", output %s", same ? "the same bytes" : "DIFFERS");
                    status = same ? status : 1;
                }
            }
            std::printf("\n");
        }
        if (e == 0 && !same_output_bytes(output_of(0, 0), mq)) {
            std::printf("    the output with no step DIFFERS from the input\n");
            status = 1;
        }
        for (size_t b = 0; b < builds.size(); b++)
            std::remove(output_of(e, b).c_str());
    }
    std::remove((work + "/check.out").c_str());
    std::remove(mq.c_str());
    rmdir(work.c_str());
    return status;
}

// mqdump_bench: how fast each mqdump form runs on a large MQ file against
// the floor of its own work, measured in the same run: the conversion of a
// 20,000-frame, 300-partial synthetic analysis (about 80 MB). The forms that
// write text or a picture (--csv, --svg) are compared with cat copying the
// MQ file; the summaries (--stats, --check, --json) with a plain decode of
// the records through the same streaming reader (mq_decode). Every program
// runs once per round, the rounds interleaved so that a change in the
// machine's load weighs on all figures alike; each figure is the median of
// the rounds. Every timed run writes a new output file: the last run's is
// removed before it, outside the timing.
//
// Given more than once, --mqdump names the builds to compare in the same
// rounds; their outputs of the last round are then compared byte for byte
// with the first build's.
//
//     mqdump_bench [--repeat N] [--frames N] [--mqdump PATH]...
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_run.h"
#include "synth_sdif.h"

namespace {

[[noreturn]] void die(const std::string &what)
{
    std::fprintf(stderr, "mqdump_bench: %s\n", what.c_str());
    std::exit(1);
}

enum Floor { FLOOR_CAT, FLOOR_DECODE };

struct Form {
    const char *label;
    std::vector<std::string> flags;   // before the output file, for --svg
    bool to_file;                     // the form names its output file; otherwise standard output
    Floor floor;
    double target;                    // ratio to the floor at most
};

// The timed run of program with args, its output a new file.
double timed(const std::vector<std::string> &args, const std::string &output, bool to_stdout)
{
    ChildRun run = to_stdout ? best_fresh_stdout_run("mqdump_bench", 1, args, output)
                             : best_fresh_run("mqdump_bench", 1, args, output);
    return run.seconds;
}

} // namespace

int main(int argc, char **argv)
{
    int repeat = 5;
    int frames = 20000;
    std::vector<std::string> builds;
    const char *usage = "usage: mqdump_bench [--repeat N] [--frames N] [--mqdump PATH]...";
    parse_tool_bench_args(argc, argv, "mqdump_bench", usage, "--mqdump", MQDUMP_BIN, &repeat, &frames, &builds);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string work = make_work_dir("mqdump_bench", "mqdump-bench");

    SynthParams p;
    p.frames = frames;
    p.partials = 300;
    std::string sdif = work + "/large.sdif", mq = work + "/large.mq";
    if (write_synth_sdif(&p, sdif.c_str()) != 0)
        die("cannot write " + sdif);
    best_run("mqdump_bench", 1, {TRACKWELD_BIN, sdif, BENCH_HEAD, mq});
    std::remove(sdif.c_str());
    struct stat st;
    if (stat(mq.c_str(), &st) != 0)
        die("cannot stat " + mq);

    const std::vector<Form> forms = {
        {"--csv", {"--csv"}, false, FLOOR_CAT, 25},
        {"--svg", {"--svg"}, true, FLOOR_CAT, 10},
        {"--stats", {"--stats"}, false, FLOOR_DECODE, 2.5},   // with the phase fit
        {"--check", {"--check"}, false, FLOOR_DECODE, 2},
        {"--json", {"--json"}, false, FLOOR_DECODE, 2.5},
        {"--check --json", {"--check", "--json"}, false, FLOOR_DECODE, 2},
    };
    std::printf("mqdump benchmark: %d frames x %d harmonic partials, %lld bytes of MQ file; median of %d "
                "interleaved rounds,\nevery run writing a new output file (the last one removed before it, outside "
                "the timing)\n",
                p.frames, p.partials, static_cast<long long>(st.st_size), repeat);
    std::vector<double> cat_times, decode_times;
    std::vector<std::vector<std::vector<double>>> times(forms.size(),
                                                        std::vector<std::vector<double>>(builds.size()));
    auto output_of = [&work](size_t f, size_t b) {
        return work + "/form" + std::to_string(f) + "-build" + std::to_string(b) + ".out";
    };
    for (int round = 0; round < repeat; round++) {
        cat_times.push_back(timed({"/bin/cat", mq}, work + "/cat.out", true));
        decode_times.push_back(timed({MQ_DECODE_BIN, mq, work + "/decode.out"}, work + "/decode.out", false));
        for (size_t f = 0; f < forms.size(); f++) {
            for (size_t b = 0; b < builds.size(); b++) {
                std::vector<std::string> args = {builds[b]};
                args.insert(args.end(), forms[f].flags.begin(), forms[f].flags.end());
                std::string out = output_of(f, b);
                if (forms[f].to_file)
                    args.push_back(out);
                args.push_back(mq);
                times[f][b].push_back(timed(args, out, !forms[f].to_file));
            }
        }
    }
    double cat = median_seconds(cat_times), decode = median_seconds(decode_times);
    std::printf("\n  cat (the MQ file to a new file):   %.3f s\n  plain decode of the records:        %.3f s\n",
                cat, decode);
    int status = 0;
    for (size_t f = 0; f < forms.size(); f++) {
        const Form &form = forms[f];
        double floor = form.floor == FLOOR_CAT ? cat : decode;
        std::printf("\n  %s, against %s:\n", form.label, form.floor == FLOOR_CAT ? "cat" : "the plain decode");
        for (size_t b = 0; b < builds.size(); b++) {
            double t = median_seconds(times[f][b]);
            std::printf("    %.3f s, ratio %5.2f (target <= %g: %s)", t, t / floor, form.target,
                        target_verdict(t / floor <= form.target));
            if (b > 0)
                std::printf(", x%.2f the time of the first", t / median_seconds(times[f][0]));
            if (builds.size() > 1) {
                std::printf("  %s", builds[b].c_str());
                if (b > 0) {
                    bool same = same_output_bytes(output_of(f, 0), output_of(f, b));
                    std::printf(", output %s", same ? "the same bytes" : "DIFFERS");
                    status = same ? status : 1;
                }
            }
            std::printf("\n");
        }
        for (size_t b = 0; b < builds.size(); b++)
            std::remove(output_of(f, b).c_str());
    }
    std::remove((work + "/cat.out").c_str());
    std::remove((work + "/decode.out").c_str());
    std::remove(mq.c_str());
    rmdir(work.c_str());
    return status;
}

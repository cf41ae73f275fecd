// sdiftracks_bench: how long sdiftracks takes against the converter on the
// file sdiftracks writes, and against the input/output floor, on
//   - an RBEP file of 20,000 frames x 300 partials (make_rbep), resampled;
//   - a clean dense 1TRC file of 20,000 frames x 300 partials on the grid
//     k x hop from k = 1, which sdiftracks passes through byte for byte.
// Every program runs once per round on every input, the rounds interleaved
// so that a change in the machine's load weighs on all figures alike; each
// figure is the median of the rounds, and each build's ratio to the
// converter is given also as the median of the rounds' own ratios, with
// their range, and as the ratio of CPU time. Every timed run writes a new
// file: the output of the run before is removed outside the timing.
//
//     sdiftracks_bench [--repeat N] [--sdiftracks PATH]... [--quick]
//
// Given more than once, --sdiftracks names the builds to compare, measured
// in the same rounds; their outputs are compared byte for byte with the
// first's. The converter runs on the first build's output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_run.h"
#include "synth_sdif.h"

namespace
{

struct BenchOptions {
    int repeat = 5;
    std::vector<std::string> builds;
    bool quick = false;   // files a tenth as long, for a first look
};

[[noreturn]] void die(const std::string &what)
{
    std::fprintf(stderr, "sdiftracks_bench: %s\n", what.c_str());
    std::exit(1);
}

long long size_of(const std::string &path)
{
    struct stat s;
    if (stat(path.c_str(), &s) != 0)
        die("cannot stat " + path);
    return s.st_size;
}

// Waits until the file is on disk, so that no write-back of it overlaps the
// runs measured.
void sync_file(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0 || fsync(fd) != 0)
        die("cannot sync " + path);
    close(fd);
}

struct BenchInput {
    const char *name;
    double target;        // sdiftracks against the converter
    std::string sdif;     // the input
    std::string tracks;   // the first build's output, the converter's input
    long long out_bytes = 0;
    std::vector<double> floor, converter, converter_cpu;
    std::vector<std::vector<double>> builds, builds_cpu;   // by build, by round
};

void make_inputs(const BenchOptions &o, const std::string &dir, BenchInput *rbep, BenchInput *clean)
{
    const int frames = o.quick ? 2000 : 20000;
    rbep->sdif = dir + "/rbep.sdif";
    // make_rbep writes a frame every 10 ms.
    best_run("sdiftracks_bench", 1, {MAKE_RBEP_BIN, std::to_string(frames / 100), "300", rbep->sdif});
    sync_file(rbep->sdif);
    SynthParams p;
    p.spectrum = SPECTRUM_DENSE;
    p.frames = frames;
    p.partials = 300;
    p.start = p.hop;   // on the grid k x hop from k = 1: kept as it is
    clean->sdif = dir + "/clean.sdif";
    if (write_synth_sdif(&p, clean->sdif.c_str()) != 0)
        die("cannot write " + clean->sdif);
    sync_file(clean->sdif);
}

// One timed run writing the new file output (the last one removed first,
// outside the timing).
ChildRun fresh_run(const std::vector<std::string> &args, const std::string &output)
{
    return best_fresh_run("sdiftracks_bench", 1, args, output);
}

double fresh_seconds(const std::vector<std::string> &args, const std::string &output)
{
    return fresh_run(args, output).seconds;
}

// The ratios of one series to another, round by round: a change in the
// machine's load between rounds weighs on both sides of each.
std::vector<double> round_ratios(const std::vector<double> &times, const std::vector<double> &against)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < times.size() && i < against.size(); i++)
        ratios.push_back(against[i] > 0 ? times[i] / against[i] : 0.0);
    return ratios;
}

BenchOptions parse_bench_options(int argc, char **argv)
{
    BenchOptions o;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--quick")
            o.quick = true;
        else if (i + 1 < argc && a == "--repeat")
            o.repeat = std::max(1, std::atoi(argv[++i]));
        else if (i + 1 < argc && a == "--sdiftracks")
            o.builds.push_back(argv[++i]);
        else
            die("usage: sdiftracks_bench [--repeat N] [--sdiftracks PATH]... [--quick]");
    }
    if (o.builds.empty())
        o.builds.push_back(SDIFTRACKS_BIN);
    return o;
}

}   // namespace

int main(int argc, char **argv)
{
    const BenchOptions o = parse_bench_options(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::string dir = make_work_dir("sdiftracks_bench", "sdiftracks-bench");
    const std::string head = BENCH_HEAD, out_sdif = dir + "/out.sdif", out_mq = dir + "/out.mq",
                      out_floor = dir + "/floor.out";

    BenchInput inputs[2] = {{"RBEP, resampled", 2.0, "", "", 0, {}, {}, {}, {}, {}},
                            {"clean 1TRC, passed through", 0.5, "", "", 0, {}, {}, {}, {}, {}}};
    make_inputs(o, dir, &inputs[0], &inputs[1]);
    std::printf("sdiftracks benchmark: %d frames x 300 partials, median of %d interleaved rounds,\n"
                "every timed run writing a new file (the last one's output removed outside the timing)\n",
                o.quick ? 2000 : 20000, o.repeat);
    for (BenchInput &in : inputs) {
        in.tracks = dir + "/tracks-" + std::to_string(&in - inputs) + ".sdif";
        best_run("sdiftracks_bench", 1, {o.builds[0], in.sdif, in.tracks});
        sync_file(in.tracks);
        in.out_bytes = size_of(in.tracks);
        in.builds.resize(o.builds.size());
        in.builds_cpu.resize(o.builds.size());
        std::printf("  %s: %lld bytes in, %lld out%s\n", in.name, size_of(in.sdif), in.out_bytes,
                    same_output_bytes(in.sdif, in.tracks) ? " (the same bytes)" : "");
        for (size_t b = 1; b < o.builds.size(); b++) {
            best_run("sdiftracks_bench", 1, {o.builds[b], in.sdif, out_sdif});
            std::printf("    %s: output %s\n", o.builds[b].c_str(),
                        same_output_bytes(in.tracks, out_sdif) ? "byte-identical to the first build's" : "DIFFERS");
            std::remove(out_sdif.c_str());
        }
    }
    for (int round = 0; round < o.repeat; round++) {
        for (BenchInput &in : inputs) {
            in.floor.push_back(
                fresh_seconds({IO_FLOOR_BIN, in.sdif, out_floor, std::to_string(in.out_bytes)}, out_floor));
            const ChildRun converter = fresh_run({TRACKWELD_BIN, in.tracks, head, out_mq}, out_mq);
            in.converter.push_back(converter.seconds);
            in.converter_cpu.push_back(converter.cpu_seconds);
            for (size_t b = 0; b < o.builds.size(); b++) {
                const ChildRun build = fresh_run({o.builds[b], in.sdif, out_sdif}, out_sdif);
                in.builds[b].push_back(build.seconds);
                in.builds_cpu[b].push_back(build.cpu_seconds);
            }
        }
    }
    for (BenchInput &in : inputs) {
        const double floor = median_seconds(in.floor), converter = median_seconds(in.converter);
        std::printf("\n%s: floor %.3f s, converter on the output %.3f s\n", in.name, floor, converter);
        for (size_t b = 0; b < o.builds.size(); b++) {
            const double t = median_seconds(in.builds[b]);
            std::printf("  %s: %.3f s, %.2f x the converter (target <= %.1f: %s), %.1f x the floor\n",
                        o.builds[b].c_str(), t, t / converter, in.target, target_verdict(t / converter <= in.target),
                        t / floor);
            std::vector<double> ratios = round_ratios(in.builds[b], in.converter);
            std::sort(ratios.begin(), ratios.end());
            std::printf("    round by round: %.2f x the converter (%.2f to %.2f); CPU time %.2f x the converter's\n",
                        median_seconds(ratios), ratios.front(), ratios.back(),
                        median_seconds(round_ratios(in.builds_cpu[b], in.converter_cpu)));
        }
    }
    for (const BenchInput &in : inputs) {
        std::remove(in.sdif.c_str());
        std::remove(in.tracks.c_str());
    }
    for (const std::string &path : {out_sdif, out_mq, out_floor})
        std::remove(path.c_str());
    rmdir(dir.c_str());
    return 0;
}

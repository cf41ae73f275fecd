// run_bench: generates synthetic SDIF files, converts them with trackweld and
// prints how the conversion time and memory grow, each figure measured in the
// same run as the figure it is compared with:
//   - conversion time against an input/output floor on a long harmonic file;
//   - the ratios to the floor of a harmonic and a dense inharmonic file of
//     20,000 frames x 300 partials, for every converter given, converted in
//     interleaved rounds (each figure the median of the rounds);
//   - time as the partials per frame double, at a fixed frame count;
//   - time and peak resident memory as the frame count grows tenfold;
//   - time of a file whose first frame lies late against the same file
//     starting early (frame 0's births extrapolate over the first time tag).
// Each time is the best of --repeat runs; peak memory is the largest seen.
// Every timed run, of a converter and of the floor alike, writes a new
// output file: the last run's output is removed before it, outside the
// timing, as a user's conversion writes a file that was not there. With
// --overwritten the ratios are also measured, in the same rounds, with each
// run writing over the last run's output, for comparison.
//
//     run_bench [--repeat N] [--converter PATH]... [--series-frames N] [--quick]
//               [--overwritten] [--only floor|ratios|partials|frames|late]
//
// Given more than once, --converter names the builds to compare: the ratios
// and the partials series measure each of them in the same rounds, the frame
// count and the late first frame each in turn; the floor section measures
// the first.
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "child_run.h"
#include "synth_sdif.h"

namespace {

struct Options {
    int repeat = 5;
    std::string converter = TRACKWELD_BIN;   // the first of converters
    std::vector<std::string> converters;
    int series_frames = 300;
    bool quick = false;   // smaller files, for a first look
    bool overwritten = false;   // the ratios also with outputs written over
    std::string only;     // one section: floor, partials, frames or late
};

[[noreturn]] void die(const std::string &what)
{
    std::fprintf(stderr, "run_bench: %s\n", what.c_str());
    std::exit(1);
}

// Runs args with the output discarded, repeat times; the best figures.
ChildRun run_best(int repeat, const std::vector<std::string> &args)
{
    return best_run("run_bench", repeat, args);
}

// The same, the file output removed before each run.
ChildRun run_fresh(int repeat, const std::vector<std::string> &args, const std::string &output)
{
    return best_fresh_run("run_bench", repeat, args, output);
}

struct Work {
    std::string dir;
    std::string head = BENCH_HEAD;
};

std::string out_mq(const Work &w)
{
    return w.dir + "/out.mq";
}

// One conversion to a new out.mq, best of repeat.
ChildRun convert_with(const std::string &converter, int repeat, const Work &w, const std::string &sdif)
{
    return run_fresh(repeat, {converter, sdif, w.head, out_mq(w)}, out_mq(w));
}

// The floor's run to a new floor.out, best of repeat.
ChildRun floor_run(int repeat, const Work &w, const std::string &sdif, long long mq_bytes)
{
    std::string out = w.dir + "/floor.out";
    return run_fresh(repeat, {IO_FLOOR_BIN, sdif, out, std::to_string(mq_bytes)}, out);
}

// Writes the file and waits until it is on disk, so that no write-back of it
// overlaps the runs measured.
std::string make_file(const Work &w, const SynthParams &p, const char *name)
{
    std::string path = w.dir + "/" + name + ".sdif";
    if (write_synth_sdif(&p, path.c_str()) != 0)
        die("cannot write " + path);
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0 || fsync(fd) != 0)
        die("cannot sync " + path);
    close(fd);
    return path;
}

ChildRun convert(const Options &o, const Work &w, const std::string &sdif)
{
    return convert_with(o.converter, o.repeat, w, sdif);
}

long long file_size(const std::string &path)
{
    struct stat s;
    if (stat(path.c_str(), &s) != 0)
        die("cannot stat " + path);
    return s.st_size;
}

void io_floor_section(const Options &o, const Work &w)
{
    SynthParams p;
    p.spectrum = SPECTRUM_HARMONIC;
    p.frames = o.quick ? 2000 : 20000;
    p.partials = 300;
    std::printf("\nInput/output floor: harmonic, %d frames x %d partials, hop %.1f ms\n", p.frames, p.partials,
                p.hop * 1000);
    std::string sdif = make_file(w, p, "floor");
    ChildRun conv = convert(o, w, sdif);
    long long mq_bytes = file_size(w.dir + "/out.mq");
    ChildRun floor = floor_run(o.repeat, w, sdif, mq_bytes);
    double ratio = conv.seconds / floor.seconds;
    std::printf("  conversion %.3f s, floor %.3f s (%lld bytes in, %lld out): ratio %.2f (target <= 10: %s)\n",
                conv.seconds, floor.seconds, file_size(sdif), mq_bytes, ratio, target_verdict(ratio <= 10));
    std::remove(sdif.c_str());
    std::remove((w.dir + "/floor.out").c_str());
}

// Each round runs the floor and every converter on both files, so that a
// change in the machine's load weighs on all figures alike.
void ratios_section(const Options &o, const Work &w)
{
    struct Input {
        const char *name;
        Spectrum spectrum;
        double target;
        std::string sdif;
        long long mq_bytes;
        std::vector<double> floor;
        std::vector<std::vector<double>> conv;
        std::vector<double> floor_over;              // with --overwritten
        std::vector<std::vector<double>> conv_over;
    };
    Input inputs[] = {{"harmonic", SPECTRUM_HARMONIC, 3.5, "", 0, {}, {}, {}, {}},
                      {"dense inharmonic", SPECTRUM_DENSE, 4.5, "", 0, {}, {}, {}, {}}};
    SynthParams p;
    p.frames = o.quick ? 2000 : 20000;
    p.partials = 300;
    std::printf("\nRatios to the floor: %d frames x %d partials, hop %.1f ms, median of %d interleaved rounds,\n"
                "every run writing a new output file (the last one removed before it, outside the timing)\n",
                p.frames, p.partials, p.hop * 1000, o.repeat);
    const std::string floor_out = w.dir + "/floor.out";
    for (Input &in : inputs) {
        p.spectrum = in.spectrum;
        in.sdif = make_file(w, p, in.spectrum == SPECTRUM_DENSE ? "dense" : "harmonic");
        convert_with(o.converter, 1, w, in.sdif);
        in.mq_bytes = file_size(out_mq(w));
        in.conv.resize(o.converters.size());
        in.conv_over.resize(o.converters.size());
    }
    for (int round = 0; round < o.repeat; round++) {
        for (Input &in : inputs) {
            in.floor.push_back(floor_run(1, w, in.sdif, in.mq_bytes).seconds);
            for (size_t c = 0; c < o.converters.size(); c++)
                in.conv[c].push_back(convert_with(o.converters[c], 1, w, in.sdif).seconds);
            if (!o.overwritten)
                continue;
            // The same runs, each over the output of the run before it.
            in.floor_over.push_back(
                run_best(1, {IO_FLOOR_BIN, in.sdif, floor_out, std::to_string(in.mq_bytes)}).seconds);
            for (size_t c = 0; c < o.converters.size(); c++)
                in.conv_over[c].push_back(run_best(1, {o.converters[c], in.sdif, w.head, out_mq(w)}).seconds);
        }
    }
    for (Input &in : inputs) {
        double floor = median_seconds(in.floor);
        std::printf("  %s: floor %.3f s (%lld bytes in, %lld out)\n", in.name, floor, file_size(in.sdif),
                    in.mq_bytes);
        for (size_t c = 0; c < o.converters.size(); c++) {
            double t = median_seconds(in.conv[c]);
            std::printf("    %s: %.3f s, ratio %.2f (target <= %.1f: %s)\n", o.converters[c].c_str(), t,
                        t / floor, in.target, target_verdict(t / floor <= in.target));
        }
        if (o.overwritten) {
            double over = median_seconds(in.floor_over);
            std::printf("    outputs written over instead: floor %.3f s\n", over);
            for (size_t c = 0; c < o.converters.size(); c++) {
                double t = median_seconds(in.conv_over[c]);
                std::printf("    %s: %.3f s, ratio %.2f\n", o.converters[c].c_str(), t, t / over);
            }
        }
        std::remove(in.sdif.c_str());
    }
    std::remove(floor_out.c_str());
}

// Each series is judged against the target from 1600 partials on (the
// shorter runs take a few milliseconds); the time per output byte shows how
// much of the growth is the output's own. All five files are converted once
// per round, so that a change in the machine's load during the series
// weighs on every size alike; each time is the best of the rounds.
void partials_section(const Options &o, const Work &w, Spectrum spectrum, int matrices)
{
    const int counts[] = {200, 400, 800, 1600, 3200};
    const int sizes = sizeof counts / sizeof counts[0];
    SynthParams p;
    p.spectrum = spectrum;
    p.frames = o.quick ? o.series_frames / 5 : o.series_frames;
    p.matrices = matrices;
    std::printf("\nPartials per frame: %s, %d matri%s per frame, %d frames, hop %.1f ms, up to %.0f Hz\n",
                spectrum == SPECTRUM_HARMONIC ? "harmonic" : "inharmonic", matrices, matrices == 1 ? "x" : "ces",
                p.frames, p.hop * 1000, p.max_freq);
    std::string sdif[sizes];
    for (int i = 0; i < sizes; i++) {
        p.partials = counts[i];
        sdif[i] = make_file(w, p, ("partials" + std::to_string(counts[i])).c_str());
    }
    const size_t converters = o.converters.size();
    std::vector<std::vector<double>> seconds(converters, std::vector<double>(sizes));
    long long bytes[sizes];
    for (int round = 0; round < o.repeat; round++) {
        for (int i = 0; i < sizes; i++) {
            for (size_t c = 0; c < converters; c++) {
                ChildRun m = convert_with(o.converters[c], 1, w, sdif[i]);
                if (round == 0 || m.seconds < seconds[c][i])
                    seconds[c][i] = m.seconds;
            }
            bytes[i] = file_size(out_mq(w));
        }
    }
    for (size_t c = 0; c < converters; c++) {
        if (converters > 1)
            std::printf("  %s:\n", o.converters[c].c_str());
        for (int i = 0; i < sizes; i++) {
            std::printf("  %5d partials: %8.3f s, %9lld bytes out", counts[i], seconds[c][i], bytes[i]);
            if (i > 0) {
                double ratio = seconds[c][i] / seconds[c][i - 1];
                double output = static_cast<double>(bytes[i]) / bytes[i - 1];
                std::printf("  time x%.2f, output x%.2f, per output byte x%.2f", ratio, output, ratio / output);
                if (counts[i] >= 1600)
                    std::printf(" (target <= 2.3: %s)", target_verdict(ratio <= 2.3));
            }
            std::printf("\n");
        }
    }
    for (int i = 0; i < sizes; i++)
        std::remove(sdif[i].c_str());
}

void frames_section(const Options &o, const Work &w)
{
    SynthParams p;
    p.spectrum = SPECTRUM_INHARMONIC;
    p.partials = 1000;
    int few = o.quick ? 100 : 1000;
    std::printf("\nFrame count: inharmonic, %d partials, hop %.1f ms\n", p.partials, p.hop * 1000);
    std::vector<ChildRun> base(o.converters.size(), ChildRun());
    for (int frames : {few, few * 10}) {
        p.frames = frames;
        std::string sdif = make_file(w, p, "frames");
        for (size_t c = 0; c < o.converters.size(); c++) {
            ChildRun m = convert_with(o.converters[c], o.repeat, w, sdif);
            std::printf("  %6d frames: %8.3f s, peak RSS %6ld KiB", frames, m.seconds, m.max_rss_kb);
            if (base[c].seconds > 0) {
                double rss = static_cast<double>(m.max_rss_kb) / base[c].max_rss_kb;
                std::printf("  time x%.2f, RSS x%.3f (target <= 1.10: %s)", m.seconds / base[c].seconds, rss,
                            target_verdict(rss <= 1.10));
            }
            if (o.converters.size() > 1)
                std::printf("  %s", o.converters[c].c_str());
            std::printf("\n");
            base[c] = m;
        }
        std::remove(sdif.c_str());
    }
}

void late_start_section(const Options &o, const Work &w)
{
    SynthParams p;
    p.spectrum = SPECTRUM_INHARMONIC;
    p.frames = 100;
    p.partials = 1000;
    std::printf("\nLate first frame: inharmonic, %d frames x %d partials up to %.0f Hz\n", p.frames, p.partials,
                p.max_freq);
    p.start = 0.01;
    std::string early = make_file(w, p, "early");
    p.start = 600.0;
    std::string late = make_file(w, p, "late");
    for (const std::string &converter : o.converters) {
        ChildRun e = convert_with(converter, o.repeat, w, early);
        ChildRun l = convert_with(converter, o.repeat, w, late);
        double ratio = l.seconds / e.seconds;
        std::printf("  from 0.01 s: %.3f s, from 600 s: %.3f s: ratio %.2f (target <= 2: %s)", e.seconds,
                    l.seconds, ratio, target_verdict(ratio <= 2));
        if (o.converters.size() > 1)
            std::printf("  %s", converter.c_str());
        std::printf("\n");
    }
    std::remove(early.c_str());
    std::remove(late.c_str());
}

Options parse_options(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--quick") {
            o.quick = true;
        } else if (a == "--overwritten") {
            o.overwritten = true;
        } else if (i + 1 < argc && a == "--repeat") {
            o.repeat = std::atoi(argv[++i]);
        } else if (i + 1 < argc && a == "--converter") {
            o.converters.push_back(argv[++i]);
        } else if (i + 1 < argc && a == "--series-frames") {
            o.series_frames = std::atoi(argv[++i]);
        } else if (i + 1 < argc && a == "--only") {
            o.only = argv[++i];
        } else {
            die("usage: run_bench [--repeat N] [--converter PATH]... [--series-frames N] [--quick]\n"
                "                 [--overwritten] [--only floor|ratios|partials|frames|late]");
        }
    }
    if (o.converters.empty())
        o.converters.push_back(o.converter);
    o.converter = o.converters[0];
    if (o.repeat < 1)
        o.repeat = 1;
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    Options o = parse_options(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Work w;
    w.dir = make_work_dir("run_bench", "trackweld-bench");

    std::printf("trackweld benchmark: %s, best of %d run%s\n", o.converter.c_str(), o.repeat, o.repeat == 1 ? "" : "s");
    std::printf("Every timed run writes a new output file: the converter's and the floor's outputs are removed\n"
                "before each run, outside its timing.\n");
    auto wanted = [&o](const char *section) { return o.only.empty() || o.only == section; };
    if (wanted("floor"))
        io_floor_section(o, w);
    if (wanted("ratios"))
        ratios_section(o, w);
    if (wanted("partials")) {
        partials_section(o, w, SPECTRUM_INHARMONIC, 1);
        partials_section(o, w, SPECTRUM_HARMONIC, 1);
        partials_section(o, w, SPECTRUM_INHARMONIC, 2);
    }
    if (wanted("frames"))
        frames_section(o, w);
    if (wanted("late"))
        late_start_section(o, w);

    std::remove(out_mq(w).c_str());
    rmdir(w.dir.c_str());
    return 0;
}

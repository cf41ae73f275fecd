// analyze_bench: mqanalyze's quality and speed. Each sound of the targets
// (the known synthetic ones and the committed speech and pluck) is analysed
// in both modes, converted by trackweld and rendered by mqsynth --phase; the
// signal-to-error ratio of the rendering over the interior (50 ms left out
// at each end) is printed against the target. Then a minute of 44.1 kHz
// sound is analysed at a 5 ms hop and 60 Hz resolution, in both modes, on
// one thread and on all, and timed against its duration and against the
// floor of the work (reading the sound and one FFT a hop, fft_floor).
//
//     analyze_bench [--repeat N] [--seconds S]
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "child_run.h"
#include "support/test_sounds.h"

namespace {

[[noreturn]] void die(const std::string &what)
{
    std::fprintf(stderr, "analyze_bench: %s\n", what.c_str());
    std::exit(1);
}

struct QualityCase {
    std::string sound;       // a known sound, or a fixture file
    double resolution;
    double target;           // dB, default mode
    double plain_target;     // dB, --plain; 0 for none
};

// The rendering's SNR after mqanalyze (options), trackweld and mqsynth.
double loop_snr(const std::string &work, const std::string &wav, double resolution, bool plain)
{
    int rate = 0;
    std::vector<double> source = read_sound(wav, &rate);
    std::string sdif = work + "/q.sdif", mq = work + "/q.mq", back = work + "/q.wav";
    std::vector<std::string> args = {MQANALYZE_BIN, "--resolution", std::to_string(resolution), wav, sdif};
    if (plain)
        args.insert(args.begin() + 1, "--plain");
    best_run("analyze_bench", 1, args);
    best_run("analyze_bench", 1, {TRACKWELD_BIN, sdif, BENCH_HEAD, mq});
    best_run("analyze_bench", 1,
             {MQSYNTH_BIN, "--phase", "--rate", std::to_string(rate), "--period", "0.005", mq, back});
    int back_rate = 0;
    double snr = interior_snr(source, read_sound(back, &back_rate), rate, 0.05);
    for (const std::string &f : {sdif, mq, back})
        std::remove(f.c_str());
    return snr;
}

const char *verdict(bool ok)
{
    return ok ? "ok" : "MISSED";
}

// A minute (or seconds) of 44.1 kHz sound: the known sounds and the pluck
// in turn, over and over.
std::string long_sound(const std::string &work, double seconds)
{
    std::vector<std::vector<double>> parts;
    for (const std::string &name : known_sound_names())
        parts.push_back(make_samples(known_sound(name)));
    int rate = 0;
    parts.push_back(read_sound(std::string(FIXTURE_DIR) + "/mqanalyze/pluck.wav", &rate));
    std::vector<double> all;
    size_t count = static_cast<size_t>(seconds * 44100);
    for (size_t i = 0; all.size() < count; i++)
        all.insert(all.end(), parts[i % parts.size()].begin(), parts[i % parts.size()].end());
    all.resize(count);
    std::string path = work + "/long.wav";
    if (!write_wav(path, all, 44100))
        die("cannot write " + path);
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    int repeat = 3;
    double seconds = 60;
    for (int i = 1; i < argc; i++) {
        if (i + 1 < argc && std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (i + 1 < argc && std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::max(1.0, std::atof(argv[++i]));
        else
            die("usage: analyze_bench [--repeat N] [--seconds S]");
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string work = make_work_dir("analyze_bench", "mqanalyze-bench");

    std::printf("Quality: mqanalyze | trackweld | mqsynth --phase, SNR over the interior\n");
    std::printf("%-12s %6s %10s %8s %10s %8s\n", "sound", "res", "default", "target", "--plain", "target");
    const QualityCase cases[] = {
        {"harmonics", 180, 85, 0},   {"glide", 100, 60, 0},      {"vibrato", 150, 60, 0},
        {"bell", 100, 80, 0},        {"close", 40, 85, 0},       {"noisy", 60, 28, 0},
        {"pluck.wav", 150, 55, 0},   {"speech.wav", 100, 20, 16},
    };
    for (const QualityCase &c : cases) {
        std::string wav;
        if (c.sound.find(".wav") != std::string::npos) {
            wav = std::string(FIXTURE_DIR) + "/mqanalyze/" + c.sound;
        } else {
            KnownSound s = known_sound(c.sound);
            wav = work + "/" + c.sound + ".wav";
            if (!write_wav(wav, make_samples(s), s.rate))
                die("cannot write " + wav);
        }
        double snr = loop_snr(work, wav, c.resolution, false);
        double plain = loop_snr(work, wav, c.resolution, true);
        std::printf("%-12s %6g %7.1f dB %5g %-2s %7.1f dB", c.sound.c_str(), c.resolution, snr, c.target,
                    verdict(snr >= c.target), plain);
        if (c.plain_target > 0)
            std::printf(" %5g %s", c.plain_target, verdict(plain >= c.plain_target));
        std::printf("\n");
    }

    std::string wav = long_sound(work, seconds);
    std::string out = work + "/speed.sdif";
    unsigned processors = std::thread::hardware_concurrency();
    std::printf("\nSpeed: %g s of 44.1 kHz sound, 60 Hz resolution, 5 ms hop, best of %d\n", seconds, repeat);
    ChildRun floor = best_run("analyze_bench", repeat, {FFT_FLOOR_BIN, wav, "60", "0.005"});
    std::printf("%-34s %7.3f s %8.1fx real time\n", "floor (read + one FFT a hop)", floor.seconds,
                seconds / floor.seconds);
    struct SpeedCase {
        const char *label;
        std::vector<std::string> options;
        double target;   // times real time; 0 for none
    };
    const SpeedCase speeds[] = {
        {"default, all threads", {}, 10},
        {"default, 1 thread", {"--threads", "1"}, 0},
        {"--plain, 1 thread", {"--plain", "--threads", "1"}, 100},
        {"--plain, all threads", {"--plain"}, 0},
    };
    for (const SpeedCase &s : speeds) {
        std::vector<std::string> args = {MQANALYZE_BIN};
        args.insert(args.end(), s.options.begin(), s.options.end());
        args.insert(args.end(), {wav, out});
        // A new output each time: the old one goes outside the timing.
        ChildRun best;
        for (int r = 0; r < repeat; r++) {
            std::remove(out.c_str());
            ChildRun one = best_run("analyze_bench", 1, args);
            if (r == 0 || one.seconds < best.seconds)
                best.seconds = one.seconds, best.cpu_seconds = one.cpu_seconds;
            best.max_rss_kb = std::max(best.max_rss_kb, one.max_rss_kb);
        }
        double speed = seconds / best.seconds;
        std::printf("%-34s %7.3f s %8.1fx real time, %5.1f x floor, CPU %6.2f s, %5.1f MB", s.label, best.seconds,
                    speed, best.seconds / floor.seconds, best.cpu_seconds, best.max_rss_kb / 1024.0);
        if (s.target > 0)
            std::printf("  target %gx %s", s.target, verdict(speed >= s.target));
        std::printf("\n");
    }
    std::printf("(%u processors)\n", processors);
    std::remove(out.c_str());
    std::remove(wav.c_str());
    for (const std::string &name : known_sound_names())
        std::remove((work + "/" + name + ".wav").c_str());
    rmdir(work.c_str());
    return 0;
}

// mqsynth: synthesis exact against analytic signals (SDIF of known
// sinusoids converted by trackweld, then rendered), a real hetro analysis
// against the sound it came from, and the program at the command line:
// options, formats, levels, warnings, bad input and failed output.
//
// tests/fixtures/mqsynth/ holds two sounds made with sox at 16 kHz and their
// analyses by `csound -U hetro -f220 -h8 IN.wav OUT.sdif`:
//   harmonic.wav: sox -n -r 16000 -b 16 -c 1 harmonic.wav synth 0.6 sine 220 sine 440 sine 660
//     sine 880 sine 1100 sine 1320 sine 1540 sine 1760
//     remix 1v0.25,2v0.125,3v0.175,4v0.0625,5v0.0875,6v0.04,7v0.05,8v0.025 fade 0.02 0.6 0.02
//   tremolo.wav: sox -n -r 16000 -b 16 -c 1 tremolo.wav synth 1.0 sine 220 vol 0.5 tremolo 4 60 fade 0.02 1.0 0.02
// and hetro.head, the head file they are converted with.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/fixture_builder.h"
#include "support/mq_builder.h"
#include "version.h"

namespace fs = std::filesystem;

namespace {

const std::string HETRO = FIXTURE_DIR "/mqsynth/";
const std::string TRY_HELP = "Try 'mqsynth --help' for more information.\n";
constexpr double TWO_PI = 6.283185307179586;

CliResult mqsynth(const std::vector<std::string> &args)
{
    return run_program(MQSYNTH_BIN, args);
}

struct Sound {
    int rate = 0;
    int format = 0;
    std::vector<double> samples;
};

Sound read_sound(const std::string &path)
{
    SF_INFO info = {};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    Sound sound;
    if (file == nullptr) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return sound;
    }
    EXPECT_EQ(1, info.channels);
    sound.rate = info.samplerate;
    sound.format = info.format;
    sound.samples.resize(static_cast<size_t>(info.frames));
    EXPECT_EQ(info.frames, sf_read_double(file, sound.samples.data(), info.frames));
    sf_close(file);
    return sound;
}

// A test directory; removed at the end.
struct Dir {
    std::string path = make_temp_dir();
    ~Dir() { fs::remove_all(path); }
    std::string operator/(const std::string &name) const { return path + "/" + name; }
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto &entry : fs::directory_iterator(path))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
};

// Amplitude of the component A cos(phase(t) + c) in samples from t0 to t1
// seconds, phase given in radians, by projection on its cosine and sine.
double level_of(const Sound &s, double t0, double t1, const std::function<double(double)> &phase)
{
    double cc = 0, ss = 0, xc = 0, xs = 0;
    for (size_t n = static_cast<size_t>(std::ceil(t0 * s.rate)); n < s.samples.size() && n < t1 * s.rate; n++) {
        double p = phase(static_cast<double>(n) / s.rate);
        double c = std::cos(p), sn = std::sin(p);
        cc += c * c;
        ss += sn * sn;
        xc += s.samples[n] * c;
        xs += s.samples[n] * sn;
    }
    return std::hypot(xc / cc, xs / ss);
}

double db(double ratio)
{
    return 20 * std::log10(ratio);
}

// ---------------------------------------------------------------------------
// Exactness against known sinusoids.

// A partial: amplitude going linearly from amp0 to amp1 over the frames,
// frequency f0 + glide t, phase phase0 + 2 pi (f0 t + glide t^2 / 2).
struct Partial {
    double amp0, amp1, f0, glide, phase0;
};

// Two steady, two gliding (up and down), one swelling; none cross.
const std::vector<Partial> PARTIALS = {
    {0.30, 0.30, 440.0, 0.0, 0.7},
    {0.25, 0.25, 700.0, 60.0, 1.1},
    {0.10, 0.30, 1234.5, 0.0, -2.0},
    {0.10, 0.10, 2000.0, -100.0, 2.9},
    {0.05, 0.05, 5511.0, 35.0, -0.4},
};

constexpr double DT = 1.0 / 128;   // exact in float: records fall on the frame times
constexpr int FRAMES = 128;

double partial_amp(const Partial &p, double t)
{
    return p.amp0 + (p.amp1 - p.amp0) * t / (FRAMES * DT);
}

double partial_phase(const Partial &p, double t, bool true_phase)
{
    return (true_phase ? p.phase0 : 0.0) + TWO_PI * (p.f0 * t + p.glide * t * t / 2);
}

// Frames at DT, 2 DT, ... FRAMES DT; trackweld puts record k at k DT, record 0
// holding the births.
Bytes partials_sdif(bool true_phases)
{
    SdifBuilder b = sdif_file();
    for (int i = 1; i <= FRAMES; i++) {
        double t = i * DT;
        std::vector<Row> rows;
        for (const Partial &p : PARTIALS) {
            double phase = true_phases ? std::remainder(partial_phase(p, t, true), TWO_PI) : 0.0;
            rows.push_back({static_cast<float>(p.f0 + p.glide * t), static_cast<float>(partial_amp(p, t)),
                            static_cast<float>(phase)});
        }
        add_frame(b, t, rows);
    }
    return sdif_bytes(b);
}

// The SDIF converted by trackweld into dir/in.mq.
std::string converted(const Dir &dir, const Bytes &sdif, const std::string &head_path = "")
{
    write_file(dir / "in.sdif", sdif);
    std::string head = head_path;
    if (head.empty()) {
        head = dir / "in.head";
        write_file(head, head_bytes(default_head()));
    }
    CliResult r = run_trackweld({dir / "in.sdif", head, dir / "in.mq"});
    EXPECT_EQ(0, r.status) << r.out << r.err;
    return dir / "in.mq";
}

// The interior: without the first and the last two frame periods.
constexpr double INTERIOR_FROM = 3 * DT;          // the first frame is at DT
constexpr double INTERIOR_TO = (FRAMES - 2) * DT;

TEST(MqsynthExactness, CubicPhaseMatchesTheAnalyticSignal)
{
    Dir dir;
    std::string mq = converted(dir, partials_sdif(true));
    CliResult r = mqsynth({"--phase", mq, dir / "out.wav"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    Sound s = read_sound(dir / "out.wav");
    ASSERT_EQ(44100, s.rate);
    double signal = 0, error = 0;
    for (size_t n = 0; n < s.samples.size(); n++) {
        double t = static_cast<double>(n) / s.rate;
        if (t < INTERIOR_FROM || t >= INTERIOR_TO)
            continue;
        double expected = 0;
        for (const Partial &p : PARTIALS)
            expected += partial_amp(p, t) * std::cos(partial_phase(p, t, true));
        signal += expected * expected;
        error += (s.samples[n] - expected) * (s.samples[n] - expected);
    }
    double snr = 10 * std::log10(signal / error);
    std::printf("cubic phase: signal-to-error ratio %.1f dB\n", snr);
    EXPECT_GE(snr, 60.0);
}

TEST(MqsynthExactness, RunningPhaseKeepsEachPartialsLevel)
{
    Dir dir;
    std::string mq = converted(dir, partials_sdif(false));
    CliResult r = mqsynth({"--no-phase", mq, dir / "out.wav"});
    ASSERT_EQ(0, r.status) << r.err;
    Sound s = read_sound(dir / "out.wav");
    double worst = 0;
    for (const Partial &p : PARTIALS) {
        double level = level_of(s, INTERIOR_FROM, INTERIOR_TO, [&p](double t) { return partial_phase(p, t, false); });
        double expected = (partial_amp(p, INTERIOR_FROM) + partial_amp(p, INTERIOR_TO)) / 2;
        double error = db(level / expected);
        worst = std::max(worst, std::fabs(error));
        EXPECT_LT(std::fabs(error), 0.2) << "partial at " << p.f0 << " Hz";
    }
    std::printf("running phase: largest level error %.4f dB\n", worst);
}

// Without --phase or --no-phase, the file's phases decide: trackweld's
// zero-amplitude births and deaths carry extrapolated phases, which do not
// count.
TEST(MqsynthExactness, DefaultPhaseRuleFollowsTheSoundingPeaks)
{
    for (bool true_phases : {true, false}) {
        Dir dir;
        std::string mq = converted(dir, partials_sdif(true_phases));
        ASSERT_EQ(0, mqsynth({mq, dir / "default.wav"}).status);
        ASSERT_EQ(0, mqsynth({true_phases ? "--phase" : "--no-phase", mq, dir / "chosen.wav"}).status);
        ASSERT_EQ(0, mqsynth({true_phases ? "--no-phase" : "--phase", mq, dir / "other.wav"}).status);
        EXPECT_EQ(read_file(dir / "chosen.wav"), read_file(dir / "default.wav")) << true_phases;
        EXPECT_NE(read_file(dir / "other.wav"), read_file(dir / "default.wav")) << true_phases;
    }
}

// ---------------------------------------------------------------------------
// A real analysis: hetro's view of a sox tone, rendered, against the tone.

Sound rendered_fixture(const Dir &dir, const std::string &name)
{
    std::string mq = converted(dir, read_file(HETRO + name + ".sdif"), HETRO + "hetro.head");
    CliResult r = mqsynth({mq, dir / "out.wav"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    return read_sound(dir / "out.wav");
}

TEST(MqsynthHetro, HarmonicBalanceOfTheSource)
{
    Dir dir;
    Sound source = read_sound(HETRO + "harmonic.wav");
    Sound rendered = rendered_fixture(dir, "harmonic");
    ASSERT_EQ(16000, source.rate);
    ASSERT_EQ(44100, rendered.rate);
    double source_levels[9], rendered_levels[9];
    for (int h = 1; h <= 8; h++) {
        auto phase = [h](double t) { return TWO_PI * 220.0 * h * t; };
        source_levels[h] = level_of(source, 0.1, 0.5, phase);
        rendered_levels[h] = level_of(rendered, 0.1, 0.5, phase);
    }
    double worst = 0;
    for (int h = 2; h <= 8; h++) {
        double difference = db(rendered_levels[h] / rendered_levels[1]) - db(source_levels[h] / source_levels[1]);
        worst = std::max(worst, std::fabs(difference));
        EXPECT_LT(std::fabs(difference), 1.5) << "harmonic " << h;
    }
    std::printf("hetro harmonic balance: largest difference %.3f dB\n", worst);
}

// RMS of 10 ms windows from t0 to t1 seconds.
std::vector<double> rms_envelope(const Sound &s, double t0, double t1)
{
    std::vector<double> envelope;
    size_t window = static_cast<size_t>(s.rate / 100);
    for (double t = t0; t + 0.01 <= t1 + 1e-9; t += 0.01) {
        size_t from = static_cast<size_t>(std::lround(t * s.rate));
        double sum = 0;
        for (size_t n = from; n < from + window && n < s.samples.size(); n++)
            sum += s.samples[n] * s.samples[n];
        envelope.push_back(std::sqrt(sum / static_cast<double>(window)));
    }
    return envelope;
}

double correlation(const std::vector<double> &a, const std::vector<double> &b)
{
    size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (size_t i = 0; i < n; i++) {
        ma += a[i] / static_cast<double>(n);
        mb += b[i] / static_cast<double>(n);
    }
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < n; i++) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

// hetro reports each amplitude some 8 ms late, and in the MQ file a frame
// stands one record after the births of record 0, so the rendering's
// contour comes a little after the source's: the envelopes are compared at
// the delay, within 0 to 20 ms, where they fit best.
TEST(MqsynthHetro, LoudnessContourOfATremolo)
{
    Dir dir;
    Sound source = read_sound(HETRO + "tremolo.wav");
    Sound rendered = rendered_fixture(dir, "tremolo");
    std::vector<double> source_envelope = rms_envelope(source, 0.05, 0.95);
    double best = -1;
    int best_delay = 0;
    for (int delay = 0; delay <= 20; delay++) {
        double t = delay / 1000.0;
        double r = correlation(source_envelope, rms_envelope(rendered, 0.05 + t, 0.95 + t));
        if (r > best) {
            best = r;
            best_delay = delay;
        }
    }
    std::printf("hetro tremolo: 10 ms RMS envelopes correlate at %.4f with the rendering %d ms later (%.4f at 0 ms)\n",
                best, best_delay, correlation(source_envelope, rms_envelope(rendered, 0.05, 0.95)));
    EXPECT_GE(best, 0.98);
    EXPECT_LT(best_delay, 20);
}

} // namespace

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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mqsynth/options.h"
#include "mqsynth/sound_output.h"
#include "mqsynth/synthesis.h"
#include "support/cli_runner.h"
#include "support/fixture_builder.h"
#include "support/mq_builder.h"
#include "support/sample_inputs.h"
#include "support/temp_dir.h"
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
std::string converted(const TempDir &dir, const Bytes &sdif, const std::string &head_path = "")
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
    TempDir dir;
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
    TempDir dir;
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

// Long segments and high frequencies: the single-precision phase of the
// oscillator stays accurate over a segment of seconds at 15 kHz, in both
// modes, steady and gliding, piece after piece of the segment, and the
// running phase arrives where the linear frequency says. Where the end
// phase is the one the linear frequency reaches, the cubic phase is that
// same quadratic, and the signal is known; with another end phase (and a
// fading amplitude) the cubic is compared with its own polynomial,
// evaluated in double precision.
TEST(MqsynthExactness, LongSegmentsKeepTheirPhase)
{
    const double rate = 44100, T = 2.25;
    const struct {
        double f0, f1, phase_offset, amp1;
    } glides[] = {{15000.5, 15000.5, 0, 0.5}, {15000.5, 9000.25, 0, 0.5}, {9000.25, 15000.5, 1.5, 0.1}};
    for (const auto &g : glides) {
        const double turned = g.f0 * T + (g.f1 - g.f0) * T / 2;   // cycles over the segment
        const double end_phase = std::remainder(TWO_PI * turned + g.phase_offset, TWO_PI);
        for (PhaseMode mode : {PHASE_CUBIC, PHASE_RUNNING}) {
            char name[80];
            std::snprintf(name, sizeof name, "%s, %g to %g Hz, end phase %+g rad",
                          mode == PHASE_CUBIC ? "cubic" : "running", g.f0, g.f1, g.phase_offset);
            Synthesis s;
            begin_synthesis(&s, mode, best_oscillator_clone(), rate, T);
            hold_first_record(&s, 0, {{0.5f, static_cast<float>(g.f0), 0.0f, 1}});
            MqRecord next = {{static_cast<float>(g.amp1), static_cast<float>(g.f1), static_cast<float>(end_phase), 0}};
            int64_t count = prepare_step(&s, next);
            ASSERT_EQ(static_cast<int64_t>(std::ceil(T * rate)), count);
            ASSERT_EQ(1u, s.segments.size());
            const Segment segment = s.segments[0];
            std::vector<float> out(static_cast<size_t>(count), 0.0f);
            for (int64_t from = 0; from < count; from += static_cast<int64_t>(SYNTH_PIECE_SAMPLES))
                render_step_piece(&s, from, std::min<size_t>(SYNTH_PIECE_SAMPLES, static_cast<size_t>(count - from)),
                                  out.data() + from);
            bool known = g.phase_offset == 0 || mode == PHASE_RUNNING;
            double signal = 0, error = 0;
            for (size_t n = 0; n < out.size(); n++) {
                double t = static_cast<double>(n) / rate;
                double amp = 0.5 + (g.amp1 - 0.5) * t / T;
                double cycles = g.f0 * t + (g.f1 - g.f0) * t * t / (2 * T);
                if (!known)
                    cycles = ((segment.p3 * t + segment.p2) * t + segment.p1) * t + segment.p0;
                double expected = amp * std::cos(TWO_PI * cycles);
                signal += expected * expected;
                error += (out[n] - expected) * (out[n] - expected);
            }
            double snr = 10 * std::log10(signal / error);
            std::printf("%s over %g s: signal-to-error ratio %.1f dB\n", name, T, snr);
            EXPECT_GE(snr, 80.0) << name;
            finish_step(&s, &next);
            if (mode == PHASE_RUNNING) {
                EXPECT_NEAR(0.0, std::remainder(s.held_cycles[0] - turned, 1.0), 1e-9) << name;
            }
        }
    }
}

// Without --phase or --no-phase, how well the file's phases fit its
// frequencies decides: true phases fit, zero phases do not; trackweld's
// zero-amplitude births and deaths carry extrapolated phases, which do not
// count.
TEST(MqsynthExactness, DefaultPhaseRuleFollowsTheSoundingPeaks)
{
    for (bool true_phases : {true, false}) {
        TempDir dir;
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

Sound rendered_fixture(const TempDir &dir, const std::string &name)
{
    std::string mq = converted(dir, read_file(HETRO + name + ".sdif"), HETRO + "hetro.head");
    CliResult r = mqsynth({mq, dir / "out.wav"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    return read_sound(dir / "out.wav");
}

// ---------------------------------------------------------------------------
// The clones of the oscillator loop: each one adds the same bytes as the
// portable one, wherever the processor runs it.

const OscillatorClone CLONES[] = {OSCILLATOR_PORTABLE, OSCILLATOR_AVX2, OSCILLATOR_AVX512};

TEST(MqsynthClones, EveryCloneAddsTheSameBytes)
{
    // The SIMD clones this build and this processor run, each against the
    // portable loop; the widest of them is the one chosen by default.
    std::vector<OscillatorClone> simd;
    for (OscillatorClone clone : {OSCILLATOR_AVX2, OSCILLATOR_AVX512}) {
        if (oscillator_clone_runs(clone))
            simd.push_back(clone);
        else
            std::printf("note: this processor or build does not run the %s clone\n", oscillator_clone_name(clone));
    }
    if (simd.empty())
        GTEST_SKIP() << "no SIMD clone runs here: the portable loop has nothing to be compared with";
    EXPECT_EQ(simd.back(), best_oscillator_clone());
    // Phases that wrap many times, glides both ways, amplitudes that
    // swell and fade; counts around the vector widths, and a whole piece.
    const OscillatorPiece pieces[] = {
        {0.0f, 0.01f, 0.0f, 0.0f, 0.5f, 0.0f},
        {0.73f, 0.4999f, 1e-6f, -3e-10f, 0.2f, -1e-4f},
        {0.25f, 0.0023f, -2e-7f, 0.0f, 1e-3f, 2e-6f},
        {0.999f, 0.31f, 3e-5f, 1e-8f, 0.9f, -9e-4f},
    };
    const size_t counts[] = {0, 1, 7, 15, 16, 17, 31, 33, 255, 256, 257, SYNTH_PIECE_SAMPLES};
    for (OscillatorClone clone : simd) {
        std::printf("comparing the %s clone with the portable loop\n", oscillator_clone_name(clone));
        for (const OscillatorPiece &piece : pieces) {
            for (size_t count : counts) {
                std::vector<float> portable(count + 3), cloned(count + 3);
                for (size_t i = 0; i < portable.size(); i++)
                    portable[i] = cloned[i] = 0.125f * static_cast<float>(i % 5) - 0.25f;
                add_oscillator_with(OSCILLATOR_PORTABLE, &piece, portable.data(), count);
                add_oscillator_with(clone, &piece, cloned.data(), count);
                EXPECT_EQ(0, std::memcmp(portable.data(), cloned.data(), portable.size() * sizeof(float)))
                    << oscillator_clone_name(clone) << ", " << count << " samples, c1 " << piece.c1;
            }
        }
    }
}

TEST(MqsynthClones, NamesReadBack)
{
    for (OscillatorClone clone : CLONES) {
        OscillatorClone read = OSCILLATOR_PORTABLE;
        EXPECT_EQ(0, parse_oscillator_clone(oscillator_clone_name(clone), &read));
        EXPECT_EQ(clone, read);
    }
    OscillatorClone read = OSCILLATOR_AVX2;
    for (const char *bad : {"", "AVX2", "avx", "sse2", "avx512f"})
        EXPECT_EQ(-1, parse_oscillator_clone(bad, &read)) << bad;
    EXPECT_EQ(OSCILLATOR_AVX2, read);
}

// At the command line: MQSYNTH_OSCILLATOR picks the clone; every one that
// runs writes the same file as the default choice, and a name that is not
// a clone, or one the processor cannot run, is refused before any output.
TEST(MqsynthClones, EnvironmentPicksTheCloneAndTheBytesStay)
{
    TempDir dir;
    std::string mq = converted(dir, read_file(HETRO + "harmonic.sdif"), HETRO + "hetro.head");
    for (const char *mode : {"--phase", "--no-phase"}) {
        ASSERT_EQ(0, run_program(MQSYNTH_BIN, {mode, mq, dir / "default.wav"}, {"-MQSYNTH_OSCILLATOR"}).status);
        Bytes expected = read_file(dir / "default.wav");
        for (OscillatorClone clone : CLONES) {
            std::string name = oscillator_clone_name(clone);
            std::string wav = dir / (name + ".wav");
            CliResult r = run_program(MQSYNTH_BIN, {mode, mq, wav}, {"MQSYNTH_OSCILLATOR=" + name});
            if (!oscillator_clone_runs(clone)) {
                EXPECT_EQ(2, r.status);
                EXPECT_EQ("mqsynth: MQSYNTH_OSCILLATOR=" + name + ": this processor or build cannot run it\n", r.err);
                EXPECT_FALSE(fs::exists(wav));
                continue;
            }
            EXPECT_EQ(0, r.status) << r.err;
            EXPECT_TRUE(read_file(wav) == expected) << name << " " << mode;
        }
    }
    CliResult bad = run_program(MQSYNTH_BIN, {mq, dir / "bad.wav"}, {"MQSYNTH_OSCILLATOR=sse9"});
    EXPECT_EQ(2, bad.status);
    EXPECT_EQ("", bad.out);
    EXPECT_EQ("mqsynth: MQSYNTH_OSCILLATOR=sse9: not one of portable, avx2, avx512\n", bad.err);
    EXPECT_FALSE(fs::exists(dir / "bad.wav"));
    EXPECT_EQ(0, run_program(MQSYNTH_BIN, {mq, dir / "empty.wav"}, {"MQSYNTH_OSCILLATOR="}).status);
}

TEST(MqsynthHetro, HarmonicBalanceOfTheSource)
{
    TempDir dir;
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
    TempDir dir;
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

// ---------------------------------------------------------------------------
// The sound file writer at and beyond full scale, in every format mqsynth
// writes, read back with libsndfile.

// The integer a sample of bits bits reads back as (sf_read_int gives it in
// the top bits of an int).
int32_t integer_read_back(int32_t value, int bits)
{
    return value / (1 << (32 - bits));
}

TEST(MqsynthSoundOutput, FullScaleReadsBackInEveryFormat)
{
    const float below = std::nextafter(1.0f, 0.0f);    // 1 - 2^-24
    const float beyond = std::nextafter(1.0f, 2.0f);   // 1 + 2^-23
    // Full scale, +-1.0, is the largest integer of the format, on both
    // sides; every sample beyond it is clipped there and counted; a NaN is
    // silence. Float samples are kept as they are, NaN aside.
    const struct {
        float value;
        int32_t pcm16, pcm24;
        bool clipped;
    } values[] = {
        {1.0f, 32767, 8388607, false},
        {-1.0f, -32767, -8388607, false},
        {1.5f, 32767, 8388607, true},
        {-1.5f, -32767, -8388607, true},
        {below, 32767, 8388606, false},
        {-below, -32767, -8388606, false},
        {beyond, 32767, 8388607, true},
        {-beyond, -32767, -8388607, true},
        {1e30f, 32767, 8388607, true},
        {-INFINITY, -32767, -8388607, true},
        {0.5f, 16384, 4194304, false},
        {-0.25f, -8192, -2097152, false},
        {0.0f, 0, 0, false},
        {NAN, 0, 0, false},
    };
    const size_t count = sizeof values / sizeof values[0];
    std::vector<float> samples;
    long long clipped = 0;
    for (const auto &v : values) {
        samples.push_back(v.value);
        clipped += v.clipped ? 1 : 0;
    }
    const struct {
        const char *name;
        SampleBits bits;
        int format;
    } formats[] = {
        {"16.wav", BITS_16, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"24.wav", BITS_24, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"float.wav", BITS_FLOAT, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"16.aiff", BITS_16, SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"24.aif", BITS_24, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"float.aiff", BITS_FLOAT, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"16.flac", BITS_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"24.flac", BITS_24, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    };
    TempDir dir;
    for (const auto &f : formats) {
        std::string path = dir / f.name;
        int format = 0;
        ASSERT_EQ(0, choose_sound_format(path.c_str(), f.bits, &format, stderr)) << f.name;
        ASSERT_EQ(f.format, format) << f.name;
        SoundOutput output;
        ASSERT_EQ(0, open_sound_output(&output, path.c_str(), format, 44100, stderr)) << f.name;
        // In two writes, so that the count adds up across them.
        ASSERT_EQ(0, write_sound(&output, samples.data(), 5, stderr)) << f.name;
        ASSERT_EQ(0, write_sound(&output, samples.data() + 5, count - 5, stderr)) << f.name;
        ASSERT_EQ(0, finish_sound_output(&output, stderr)) << f.name;
        bool integer = f.bits != BITS_FLOAT;
        EXPECT_EQ(integer ? clipped : 0, output.clipped) << f.name;

        SF_INFO info = {};
        SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(nullptr, file) << f.name << ": " << sf_strerror(nullptr);
        EXPECT_EQ(f.format, info.format) << f.name;
        ASSERT_EQ(static_cast<sf_count_t>(count), info.frames) << f.name;
        std::vector<int32_t> ints(count);
        std::vector<float> floats(count);
        if (integer) {
            EXPECT_EQ(info.frames, sf_read_int(file, ints.data(), info.frames)) << f.name;
        } else {
            EXPECT_EQ(info.frames, sf_read_float(file, floats.data(), info.frames)) << f.name;
        }
        sf_close(file);
        for (size_t i = 0; i < count; i++) {
            const auto &v = values[i];
            if (f.bits == BITS_16)
                EXPECT_EQ(v.pcm16, integer_read_back(ints[i], 16)) << f.name << ", " << v.value;
            else if (f.bits == BITS_24)
                EXPECT_EQ(v.pcm24, integer_read_back(ints[i], 24)) << f.name << ", " << v.value;
            else
                EXPECT_EQ(std::isnan(v.value) ? 0.0f : v.value, floats[i]) << f.name << ", " << v.value;
        }
    }
}

// ---------------------------------------------------------------------------
// The command line.

// An MQ header with the given srate and frame_period.
HeadFile synth_head(float srate, float period)
{
    HeadFile head = default_head();
    head.values[1] = float_bits(srate);
    head.values[5] = float_bits(period);
    return head;
}

// One track over records 0 .. count - 1: a birth, count - 2 peaks of amp at
// freq, a death.
std::vector<MqRecordRows> steady_track(int count, float amp, float freq)
{
    std::vector<MqRecordRows> records;
    for (int k = 0; k < count; k++) {
        bool end = k == 0 || k == count - 1;
        records.push_back({{end ? 0.0f : amp, freq, 0.0f, static_cast<int16_t>(k == count - 1 ? 0 : 1)}});
    }
    return records;
}

// A test directory holding one MQ file, in.mq (or another name).
struct MqCase {
    TempDir dir;
    std::string in;
    MqCase(const Bytes &bytes, const std::string &name = "in.mq") : in(dir / name) { write_file(in, bytes); }
    std::string out(const std::string &name = "out.wav") const { return dir / name; }
};

// 10 records of 100 Hz at amplitude 0.5, 10 ms apart, srate 44100.
Bytes plain_tone()
{
    return mq_bytes(synth_head(44100, 0.01f), steady_track(10, 0.5f, 100));
}

TEST(MqsynthCommandLine, VersionAndHelp)
{
    CliResult v = mqsynth({"--version"});
    EXPECT_EQ(0, v.status);
    EXPECT_EQ(std::string("mqsynth ") + TRACKWELD_VERSION + "\n", v.out);
    EXPECT_EQ("", v.err);
    CliResult h = mqsynth({"--help"});
    EXPECT_EQ(0, h.status);
    EXPECT_EQ(0u, h.out.find("usage: mqsynth [--phase | --no-phase] [--rate HZ]"));
    EXPECT_EQ("", h.err);
}

TEST(MqsynthCommandLine, UsageErrors)
{
    MqCase c(plain_tone());
    const std::string out = c.out();
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "no MQ file given"},
        {{c.in}, "no output sound file given"},
        {{c.in, out, out}, "only one MQ file and one output file may be given"},
        {{"--loud", c.in, out}, "unknown option --loud"},
        {{"--phase", "--no-phase", c.in, out}, "only one of --phase and --no-phase may be given"},
        {{"--gain", "3", "--normalize", c.in, out}, "only one of --gain and --normalize may be given"},
        {{"--gain=loud", c.in, out}, "invalid level for --gain: loud"},
        {{"--gain", "770.5", c.in, out}, "invalid level for --gain (at most 770 dB): 770.5"},
        {{"--rate", "0", c.in, out}, "invalid sample rate for --rate (a whole number of Hz, 1 to 1000000): 0"},
        {{"--rate", "44100.5", c.in, out},
         "invalid sample rate for --rate (a whole number of Hz, 1 to 1000000): 44100.5"},
        {{c.in, out, "--rate"}, "option --rate needs a sample rate in Hz"},
        {{"--period", "-0.01", c.in, out}, "invalid time for --period (seconds, above 0): -0.01"},
        {{"--frames", "5:2", c.in, out}, "invalid record range for --frames: 5:2"},
        {{"--frames", "5", c.in, out}, "invalid record range for --frames: 5"},
        {{"--bits", "8", c.in, out}, "invalid sample format for --bits (16, 24 or float): 8"},
        {{c.in, out, "--residual"}, "option --residual needs a sound file"},
        {{"--residual", "s.wav", "--rate", "16000", c.in, out},
         "--residual renders at the sound's rate: --rate does not apply"},
        {{"--residual", "s.wav", "--frames", "2:", c.in, out}, "--residual renders every record: --frames does not apply"},
        {{"--normalize", "--residual=s.wav", c.in, out},
         "--residual keeps the sound's level: --gain and --normalize do not apply"},
        {{"--residual", "s.wav", "--gain", "-6", c.in, out},
         "--residual keeps the sound's level: --gain and --normalize do not apply"},
        {{c.in, c.out("out.mp3")},
         c.out("out.mp3") + ": the name must end in .wav, .aif, .aiff or .flac, which gives the format"},
        {{"--bits", "float", c.in, c.out("out.flac")},
         c.out("out.flac") + ": FLAC holds no float samples; use --bits 16 or 24"},
    };
    for (const auto &t : cases) {
        CliResult r = mqsynth(t.args);
        EXPECT_EQ(2, r.status) << t.message;
        EXPECT_EQ("", r.out);
        EXPECT_EQ("mqsynth: " + t.message + "\n" + TRY_HELP, r.err);
    }
    EXPECT_EQ(std::vector<std::string>{"in.mq"}, c.dir.names());
}

// A sound file given as the MQ file, whether one mqsynth wrote or the
// beginning of any format it knows: refused before any output.
TEST(MqsynthCommandLine, RefusesASoundFileAsInput)
{
    std::vector<SoundFileStart> inputs = sound_file_starts();
    TempDir made;
    std::string mq = made.file("tone.mq", plain_tone());
    for (const char *name : {"tone.wav", "tone.aif", "tone.flac"}) {
        CliResult r = mqsynth({mq, made / name});
        ASSERT_EQ(0, r.status) << r.err;
        inputs.push_back({name, read_file(made / name)});
    }
    for (const SoundFileStart &sound : inputs) {
        MqCase c(sound.bytes, "speech.wav");
        CliResult r = mqsynth({c.in, c.out()});
        EXPECT_EQ(2, r.status) << sound.format;
        EXPECT_EQ("", r.out) << sound.format;
        EXPECT_EQ("mqsynth: " + c.in + ": this is a sound file, not an MQ file\n", r.err) << sound.format;
        EXPECT_EQ(std::vector<std::string>{"speech.wav"}, c.dir.names()) << sound.format;
    }
}

// Inputs that are no readable MQ file: the message says what and where, the
// status is 2, and no sound file appears.
TEST(MqsynthCommandLine, BadInputIsRefusedBeforeAnyOutput)
{
    Bytes tone = plain_tone();
    Bytes cut_in_peaks(tone.begin(), tone.end() - 5);
    Bytes cut_in_header(tone.begin(), tone.begin() + 20);
    SdifBuilder sdif = sdif_file();
    add_frame(sdif, 0.01, {{100, 0.5f, 0}});
    const struct {
        Bytes bytes;
        std::vector<std::string> flags;
        std::string message;
    } cases[] = {
        {sdif_bytes(sdif), {}, "this is an SDIF file, not an MQ file"},
        {cut_in_peaks, {}, "record 9: incomplete, framelen 1 needs 14 bytes of peaks, the file holds 9"},
        {cut_in_header, {}, "not readable as an MQ file: header: the file ends inside string 2"},
        {mq_bytes(synth_head(44100, 0), steady_track(4, 0.5f, 100)), {},
         "the header's frame_period (0) is no time between records; give one with --period SECONDS"},
        {mq_bytes(synth_head(NAN, 0.01f), steady_track(4, 0.5f, 100)), {},
         "the header's srate (nan) is no sample rate; give one with --rate HZ"},
        {tone, {"--frames", "10:"}, "--frames starts at record 10, but the file has records 0 to 9"},
        {mq_bytes(synth_head(44100, 1e6f), steady_track(4, 0.5f, 100)), {},
         "records 1e+06 s apart make 132300000000 samples, more than the sound file holds"},
    };
    for (const auto &t : cases) {
        MqCase c(t.bytes);
        std::vector<std::string> args = t.flags;
        args.insert(args.end(), {c.in, c.out()});
        CliResult r = mqsynth(args);
        EXPECT_EQ(2, r.status) << t.message;
        EXPECT_EQ("", r.out);
        EXPECT_EQ("mqsynth: " + c.in + ": " + t.message + "\n", r.err);
        EXPECT_EQ(std::vector<std::string>{"in.mq"}, c.dir.names()) << t.message;
    }
    TempDir dir;
    // Found by fuzzing: a tiny file whose frame_period asks for days of sound.
    CliResult long_period = mqsynth({FIXTURE_DIR "/long_period.mq", dir / "long.wav"});
    EXPECT_EQ(2, long_period.status);
    EXPECT_NE(std::string::npos, long_period.err.find("more than the sound file holds")) << long_period.err;
    EXPECT_TRUE(dir.names().empty());
    CliResult missing = mqsynth({dir / "none.mq", dir / "out.wav"});
    EXPECT_EQ(2, missing.status);
    EXPECT_EQ("mqsynth: " + dir / "none.mq" + ": No such file or directory\n", missing.err);
}

TEST(MqsynthCommandLine, FailedOutputLeavesNoFile)
{
    MqCase c(plain_tone(), "in.wav");   // an MQ file under a sound file's name
    Bytes before = read_file(c.in);
    CliResult over = mqsynth({c.in, c.dir.path + "/./in.wav"});
    EXPECT_EQ(2, over.status);
    EXPECT_EQ("mqsynth: " + c.dir.path + "/./in.wav: will not write the sound over the MQ file\n", over.err);
    EXPECT_EQ(before, read_file(c.in));

    CliResult no_dir = mqsynth({c.in, c.out("none/out.wav")});
    EXPECT_EQ(2, no_dir.status);
    EXPECT_EQ("mqsynth: " + c.out("none/out.wav") + ": cannot create the sound file: No such file or directory\n",
              no_dir.err);

    fs::create_directory(c.out("dir.wav"));
    CliResult on_dir = mqsynth({c.in, c.out("dir.wav")});
    EXPECT_EQ(2, on_dir.status);
    EXPECT_EQ("mqsynth: " + c.out("dir.wav") + ": cannot create the sound file: Is a directory\n", on_dir.err);

    // A full disk: /dev/full, reached through a name that gives the format.
    // A device is written in place, never replaced.
    fs::create_symlink("/dev/full", c.out("full.wav"));
    CliResult full = mqsynth({c.in, c.out("full.wav")});
    EXPECT_EQ(2, full.status);
    EXPECT_EQ(0u, full.err.find("mqsynth: " + c.out("full.wav") + ": ")) << full.err;
    EXPECT_NE(std::string::npos, full.err.find("No space left on device")) << full.err;
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_EQ((std::vector<std::string>{"dir.wav", "full.wav", "in.wav"}), c.dir.names());
}

// The library's own rendering of records, in mode, at rate and period: the
// samples that every sound file must hold, within its format's precision.
std::vector<float> library_rendering(const std::vector<MqRecordRows> &rows, PhaseMode mode, double rate, double period)
{
    auto record_of = [](const MqRecordRows &r) {
        MqRecord record;
        for (const MqPeakRow &p : r)
            record.push_back({p.amp, p.freq, p.phase, p.link});
        return record;
    };
    Synthesis s;
    begin_synthesis(&s, mode, best_oscillator_clone(), rate, period);
    hold_first_record(&s, 0, record_of(rows[0]));
    std::vector<float> out;
    for (size_t k = 1; k < rows.size(); k++) {
        MqRecord next = record_of(rows[k]);
        size_t at = out.size();
        int64_t count = prepare_step(&s, next);
        out.resize(at + static_cast<size_t>(count), 0.0f);
        for (int64_t from = 0; from < count; from += static_cast<int64_t>(SYNTH_PIECE_SAMPLES))
            render_step_piece(&s, from, std::min<size_t>(SYNTH_PIECE_SAMPLES, static_cast<size_t>(count - from)),
                              out.data() + at + from);
        finish_step(&s, &next);
    }
    return out;
}

// The format, the rate and the samples: float files hold the rendering's
// very samples, integer files the same within one step of their last bit.
TEST(MqsynthCommandLine, FormatsFromTheNameAndBits)
{
    // Two tracks, so that the samples are no plain sine.
    std::vector<MqRecordRows> rows = steady_track(10, 0.3f, 100);
    std::vector<MqRecordRows> upper = steady_track(10, 0.2f, 1234.5f);
    for (size_t k = 0; k < rows.size(); k++) {
        rows[k][0].link = static_cast<int16_t>(rows[k][0].link == 0 ? 0 : 1);
        rows[k].push_back(upper[k][0]);
        rows[k][1].link = static_cast<int16_t>(upper[k][0].link == 0 ? 0 : 2);
    }
    MqCase c(mq_bytes(synth_head(22050, 0.01f), rows));
    const struct {
        std::string name;
        std::vector<std::string> flags;
        int format;
        int rate;
        int bits;   // 0 for float
    } cases[] = {
        {"a.wav", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 0},
        {"b.WAV", {"--bits", "16"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 16},
        {"c.aiff", {"--rate", "8000"}, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 8000, 0},
        {"d.aif", {"--bits=24"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 22050, 24},
        {"e.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 22050, 24},
        {"f.flac", {"--bits", "16", "--rate=48000"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 16},
    };
    for (const auto &t : cases) {
        std::vector<std::string> args = {"--phase"};
        args.insert(args.end(), t.flags.begin(), t.flags.end());
        args.insert(args.end(), {c.in, c.out(t.name)});
        CliResult r = mqsynth(args);
        ASSERT_EQ(0, r.status) << t.name << r.err;
        EXPECT_EQ("", r.err);
        Sound s = read_sound(c.out(t.name));
        EXPECT_EQ(t.format, s.format) << t.name;
        EXPECT_EQ(t.rate, s.rate) << t.name;
        // Nine steps of frame_period, 0.01 in single precision.
        std::vector<float> expected = library_rendering(rows, PHASE_CUBIC, t.rate, static_cast<double>(0.01f));
        ASSERT_EQ(static_cast<size_t>(std::ceil(9 * static_cast<double>(0.01f) * t.rate)), expected.size());
        ASSERT_EQ(expected.size(), s.samples.size()) << t.name;
        double step = t.bits == 0 ? 0.0 : 1.0 / (1 << (t.bits - 1));
        double worst = 0, peak = 0;
        for (size_t n = 0; n < expected.size(); n++) {
            worst = std::max(worst, std::fabs(s.samples[n] - static_cast<double>(expected[n])));
            peak = std::max(peak, std::fabs(static_cast<double>(expected[n])));
        }
        EXPECT_NEAR(0.5, peak, 0.02) << t.name;
        EXPECT_LE(worst, 1.5 * step) << t.name;
    }
}

// The default phase rule counts only the links between sounding peaks:
// tracks of one and of two sounding peaks, between zero-amplitude births
// and deaths whose phases are a quarter cycle off, make twice as many
// links into deaths as between sounding peaks. Whether the sounding
// links fit decides, whatever the births and deaths say.
TEST(MqsynthCommandLine, DefaultPhaseRuleIgnoresBirthsAndDeaths)
{
    const double T = static_cast<double>(0.01f);
    const float f = 150, g = 275;   // 1.5 and 2.75 cycles a record
    for (bool sounding_fit : {true, false}) {
        auto phase = [&](float freq, long k, double off) {
            return static_cast<float>(std::remainder(TWO_PI * freq * static_cast<double>(k) * T + off, TWO_PI));
        };
        const double sounding_off = sounding_fit ? 0 : 1.5;   // on the second sounding peak of a track
        const double edge_off = sounding_fit ? 1.5 : 0;       // on births and deaths
        std::vector<MqRecordRows> records;
        for (long k = 0; k < 40; k += 4) {
            records.push_back({{0, f, phase(f, k, edge_off), 1}, {0, g, phase(g, k, edge_off), 2}});
            records.push_back({{0.3f, f, phase(f, k + 1, 0), 1}, {0.2f, g, phase(g, k + 1, 0), 2}});
            records.push_back({{0.3f, f, phase(f, k + 2, sounding_off), 1}, {0, g, phase(g, k + 2, edge_off), 0}});
            records.push_back({{0, f, phase(f, k + 3, sounding_off + edge_off), 0}});
        }
        MqCase c(mq_bytes(synth_head(44100, 0.01f), records));
        ASSERT_EQ(0, mqsynth({c.in, c.out("default.wav")}).status);
        ASSERT_EQ(0, mqsynth({"--phase", c.in, c.out("cubic.wav")}).status);
        ASSERT_EQ(0, mqsynth({"--no-phase", c.in, c.out("running.wav")}).status);
        ASSERT_NE(read_file(c.out("cubic.wav")), read_file(c.out("running.wav")));
        EXPECT_EQ(read_file(c.out(sounding_fit ? "cubic.wav" : "running.wav")), read_file(c.out("default.wav")))
            << (sounding_fit ? "the sounding links fit" : "the sounding links do not fit");
    }
}

// Record k at k * period; --frames renders records FIRST to LAST, and with
// the cubic phase those samples are the same as in the whole rendering.
TEST(MqsynthCommandLine, RecordRangeAndPeriod)
{
    MqCase c(mq_bytes(synth_head(1000, 0.01f), steady_track(10, 0.5f, 30)));
    ASSERT_EQ(0, mqsynth({"--phase", c.in, c.out("all.wav")}).status);
    ASSERT_EQ(0, mqsynth({"--phase", "--frames", "2:5", c.in, c.out("part.wav")}).status);
    ASSERT_EQ(0, mqsynth({"--frames", "7:", c.in, c.out("tail.wav")}).status);
    ASSERT_EQ(0, mqsynth({"--frames", ":99", "--period", "0.02", c.in, c.out("slow.wav")}).status);
    Sound all = read_sound(c.out("all.wav"));
    Sound part = read_sound(c.out("part.wav"));
    ASSERT_EQ(90u, all.samples.size());
    ASSERT_EQ(30u, part.samples.size());
    EXPECT_EQ(std::vector<double>(all.samples.begin() + 20, all.samples.begin() + 50), part.samples);
    EXPECT_EQ(20u, read_sound(c.out("tail.wav")).samples.size());
    EXPECT_EQ(180u, read_sound(c.out("slow.wav")).samples.size());
    EXPECT_EQ(0.0, all.samples[0]);   // the birth: amplitude 0 at record 0

    MqCase no_period(mq_bytes(synth_head(1000, 0), steady_track(10, 0.5f, 30)));
    CliResult r = mqsynth({"--period", "0.005", no_period.in, no_period.out()});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(45u, read_sound(no_period.out()).samples.size());
}

double peak_of(const Sound &s)
{
    double peak = 0;
    for (double v : s.samples)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

TEST(MqsynthCommandLine, GainAndNormalize)
{
    MqCase c(plain_tone());
    ASSERT_EQ(0, mqsynth({c.in, c.out("plain.wav")}).status);
    ASSERT_EQ(0, mqsynth({"--gain", "-6.0206", c.in, c.out("half.wav")}).status);
    ASSERT_EQ(0, mqsynth({"--normalize", c.in, c.out("normal.wav")}).status);
    Sound plain = read_sound(c.out("plain.wav"));
    Sound half = read_sound(c.out("half.wav"));
    Sound normal = read_sound(c.out("normal.wav"));
    ASSERT_EQ(plain.samples.size(), half.samples.size());
    ASSERT_EQ(plain.samples.size(), normal.samples.size());
    EXPECT_NEAR(0.5, peak_of(plain), 0.01);
    EXPECT_NEAR(std::pow(10.0, -1.0 / 20), peak_of(normal), 1e-6);
    double scale = std::pow(10.0, -1.0 / 20) / peak_of(plain);
    for (size_t n = 0; n < plain.samples.size(); n++) {
        EXPECT_NEAR(plain.samples[n] * std::pow(10.0, -6.0206 / 20), half.samples[n], 1e-6);
        EXPECT_NEAR(plain.samples[n] * scale, normal.samples[n], 1e-6);
    }
    EXPECT_EQ((std::vector<std::string>{"half.wav", "in.mq", "normal.wav", "plain.wav"}), c.dir.names());
    // The highest gain: every sample still a finite number, silence silent.
    ASSERT_EQ(0, mqsynth({"--gain", "770", c.in, c.out("loudest.wav")}).status);
    Sound loudest = read_sound(c.out("loudest.wav"));
    ASSERT_EQ(plain.samples.size(), loudest.samples.size());
    EXPECT_EQ(0.0, loudest.samples[0]);
    EXPECT_TRUE(std::all_of(loudest.samples.begin(), loudest.samples.end(), [](double v) { return std::isfinite(v); }));
    EXPECT_GT(peak_of(loudest), 1e38);
}

// A float WAV file of frames of channels interleaved samples.
void write_float_wav(const std::string &path, const std::vector<double> &interleaved, int channels, int rate)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(nullptr, file) << sf_strerror(nullptr);
    sf_writef_double(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size()) / channels);
    sf_close(file);
}

// The residual of a sound that is the rendering plus a known signal x is x,
// sample for sample, with the ratio of their energies printed; a stereo
// sound gives the mean of its channels less the rendering. The rendering
// is at the sound's rate, record k at k x period from its first sample, and
// the sound past the last record comes through whole.
TEST(MqsynthResidual, SoundLessTheRendering)
{
    MqCase c(plain_tone());
    const int rate = 16000;
    ASSERT_EQ(0, mqsynth({"--rate", "16000", c.in, c.out("render.wav")}).status);
    Sound render = read_sound(c.out("render.wav"));
    ASSERT_EQ(1440u, render.samples.size());   // 9 records' steps of 160 samples
    // x runs on 20 samples past the rendering, within one record period.
    const size_t length = render.samples.size() + 20;
    std::vector<double> x(length), mono(length), stereo(2 * length);
    double signal = 0, error = 0;
    for (size_t n = 0; n < length; n++) {
        x[n] = 0.01 * std::sin(TWO_PI * 1000.0 * static_cast<double>(n) / rate);
        double r = n < render.samples.size() ? render.samples[n] : 0.0;
        mono[n] = r + x[n];
        stereo[2 * n] = mono[n] + 0.25;
        stereo[2 * n + 1] = mono[n] - 0.25;
        signal += static_cast<float>(mono[n]) * static_cast<double>(static_cast<float>(mono[n]));
        error += x[n] * x[n];
    }
    write_float_wav(c.out("mono.wav"), mono, 1, rate);
    write_float_wav(c.out("stereo.wav"), stereo, 2, rate);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.2f dB\n", 10 * std::log10(signal / error));
    for (const char *name : {"mono.wav", "stereo.wav"}) {
        SCOPED_TRACE(name);
        CliResult r = mqsynth({"--residual", c.out(name), c.in, c.out("res.wav")});
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_EQ("", r.err);
        EXPECT_EQ("mqsynth: " + c.out("res.wav") + ": signal-to-residual ratio " + expected, r.out);
        Sound res = read_sound(c.out("res.wav"));
        EXPECT_EQ(rate, res.rate);
        ASSERT_EQ(length, res.samples.size());
        for (size_t n = 0; n < length; n++)
            ASSERT_NEAR(x[n], res.samples[n], 1e-7) << n;
    }
    // The rendering is the sound: nothing is left.
    CliResult same = mqsynth({"--residual", c.out("render.wav"), c.in, c.out("none.wav")});
    ASSERT_EQ(0, same.status) << same.err;
    EXPECT_EQ("mqsynth: " + c.out("none.wav") + ": signal-to-residual ratio inf dB (the rendering is the sound)\n",
              same.out);
    Sound none = read_sound(c.out("none.wav"));
    EXPECT_TRUE(std::all_of(none.samples.begin(), none.samples.end(), [](double v) { return v == 0; }));
}

// A sound that is not the analysed one, no sound, a write over the sound:
// refused with the reason, an old OUT kept as it was.
TEST(MqsynthResidual, RefusedBeforeAnyOutput)
{
    MqCase c(plain_tone());
    write_float_wav(c.out("short.wav"), std::vector<double>(1440 - 2 * 160 - 2, 0.1), 1, 16000);
    write_float_wav(c.out("long.wav"), std::vector<double>(1440 + 2 * 441 * 4, 0.1), 1, 44100);
    write_file(c.out("old.wav"), Bytes{'o', 'l', 'd'});
    const struct {
        std::string sound, output, message;
    } cases[] = {
        {c.out("short.wav"), c.out("old.wav"),
         c.in + ": the records span 0.09 s, but " + c.out("short.wav") +
             " lasts 0.069875 s: give the sound the file was analysed from"},
        {c.out("long.wav"), c.out("old.wav"),
         c.in + ": the records span 0.09 s, but " + c.out("long.wav") +
             " lasts 0.112653 s: give the sound the file was analysed from"},
        {c.in, c.out("old.wav"), c.in + ": not a sound file that can be read (Format not recognised.)"},
        {c.out("none.wav"), c.out("old.wav"),
         c.out("none.wav") + ": not a sound file that can be read (System error : No such file or directory.)"},
        {c.out("short.wav"), c.dir.path + "/./short.wav",
         c.dir.path + "/./short.wav: will not write the residual over the sound it is taken from"},
    };
    for (const auto &t : cases) {
        CliResult r = mqsynth({"--residual", t.sound, c.in, t.output});
        EXPECT_EQ(2, r.status) << t.message;
        EXPECT_EQ("", r.out);
        EXPECT_EQ("mqsynth: " + t.message + "\n", r.err);
    }
    EXPECT_EQ((Bytes{'o', 'l', 'd'}), read_file(c.out("old.wav")));
    EXPECT_EQ((std::vector<std::string>{"in.mq", "long.wav", "old.wav", "short.wav"}), c.dir.names());
}

TEST(MqsynthCommandLine, WarningsCountSilentPeaksAndClippedSamples)
{
    // A NaN amplitude and a peak above Nyquist, each on its own track beside
    // a sounding one.
    std::vector<MqRecordRows> records = {
        {{0, 100, 0, 1}, {0, 200, 0, 2}, {0, 30000, 0, 3}},
        {{0.5f, 100, 0, 1}, {NAN, 200, 0, 2}, {0.5f, 30000, 0, 3}},
        {{0, 100, 0, 0}, {0, 200, 0, 0}, {0, 30000, 0, 0}},
    };
    MqCase silent(mq_bytes(synth_head(44100, 0.01f), records));
    CliResult r = mqsynth({silent.in, silent.out()});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("mqsynth: warning: 4 peaks left silent: a value that is not a finite number, or a frequency at or "
              "above 22050 Hz, half the output rate\n",
              r.err);
    Sound s = read_sound(silent.out());
    EXPECT_NEAR(0.5, peak_of(s), 0.01);   // the 100 Hz track alone sounds

    MqCase loud(mq_bytes(synth_head(44100, 0.01f), steady_track(10, 3.0f, 100)));
    ASSERT_EQ(0, mqsynth({loud.in, loud.out("float.wav")}).status);
    Sound f = read_sound(loud.out("float.wav"));
    long long beyond = 0;
    for (double v : f.samples)
        beyond += std::fabs(v) > 1.0 ? 1 : 0;
    ASSERT_GT(beyond, 0);
    CliResult clipped = mqsynth({"--bits", "16", loud.in, loud.out("int.wav")});
    EXPECT_EQ(0, clipped.status);
    EXPECT_EQ("mqsynth: warning: " + std::to_string(beyond) +
                  " samples clipped at full scale (try --normalize or --gain)\n",
              clipped.err);
    EXPECT_NEAR(32767.0 / 32768, peak_of(read_sound(loud.out("int.wav"))), 1e-9);
}

// --gain 12 on the hetro fixture takes its peaks, near 0.66, to some
// 2.6 times full scale. Every integer format clips at full scale with the
// warning, and no sample wraps round to the other sign; the float file
// keeps the samples beyond full scale, without a warning.
TEST(MqsynthCommandLine, LoudSamplesClipInEveryIntegerFormat)
{
    TempDir dir;
    std::string mq = converted(dir, read_file(HETRO + "harmonic.sdif"), HETRO + "hetro.head");
    CliResult f = mqsynth({"--gain", "12", mq, dir / "float.wav"});
    ASSERT_EQ(0, f.status) << f.err;
    EXPECT_EQ("", f.err);
    Sound reference = read_sound(dir / "float.wav");
    long long beyond = 0;
    for (double v : reference.samples)
        beyond += std::fabs(v) > 1.0 ? 1 : 0;
    ASSERT_GT(beyond, 1000);
    EXPECT_GT(peak_of(reference), 2.5);
    for (const std::string name : {"16.wav", "24.wav", "16.aiff", "24.aif", "16.flac", "24.flac"}) {
        int bits = std::stoi(name.substr(0, 2));
        CliResult r = mqsynth({"--gain", "12", "--bits", name.substr(0, 2), mq, dir / name});
        EXPECT_EQ(0, r.status) << name;
        EXPECT_EQ("mqsynth: warning: " + std::to_string(beyond) +
                      " samples clipped at full scale (try --normalize or --gain)\n",
                  r.err)
            << name;
        Sound s = read_sound(dir / name);
        ASSERT_EQ(reference.samples.size(), s.samples.size()) << name;
        long long flips = 0;
        double worst = 0;
        for (size_t n = 0; n < s.samples.size(); n++) {
            double a = n > 0 ? s.samples[n - 1] : 0, b = s.samples[n];
            flips += std::fabs(a) > 0.5 && std::fabs(b) > 0.5 && (a > 0) != (b > 0) ? 1 : 0;
            worst = std::max(worst, std::fabs(b - std::clamp(reference.samples[n], -1.0, 1.0)));
        }
        EXPECT_EQ(0, flips) << name << ": samples wrapped round to the other sign";
        EXPECT_LE(worst, 1.5 / (1 << (bits - 1))) << name;
        EXPECT_NEAR(1.0, peak_of(s), 1.0 / (1 << (bits - 2))) << name;
    }
}

} // namespace

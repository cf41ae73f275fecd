// mqanalyze: its estimates against sounds made from known partials, in
// process, on a table of cases; the whole loop (mqanalyze, trackweld,
// mqdump --check, mqsynth) on synthetic sounds and on the committed speech
// and pluck; the SDIF file it writes; and its command line on bad input,
// every truncation of a small WAV included.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mqanalyze/peaks.h"
#include "mqanalyze/run.h"
#include "mqanalyze/spectrum.h"
#include "support/cli_runner.h"
#include "support/fixture_builder.h"
#include "support/in_process.h"
#include "support/temp_dir.h"
#include "support/split_mix.h"
#include "support/test_sounds.h"

namespace {

const std::string SOUNDS = std::string(FIXTURE_DIR) + "/mqanalyze/";
const std::string HEAD = std::string(EXAMPLE_DIR) + "/tone.head";
constexpr double PI = 3.14159265358979323846;

// ---------------------------------------------------------------- helpers

// One SDIF frame as mqanalyze writes it: a 1TRC frame of one matrix.
struct ReadFrame {
    double time;
    int32_t stream;
    int32_t matrices;
    // Columns are index, frequency in Hz, amplitude and phase, in the order of the 1TRC matrix.
    std::vector<std::array<float, 4>> rows;
};

// Shifts the bytes in from the most significant end, so the result does not depend on the host's
// byte order. Eight bytes must exist from at onwards, as nothing here checks the length.
double get_be_double(const Bytes &in, size_t at)
{
    uint64_t bits = 0;
    for (int i = 0; i < 8; i++)
        bits = (bits << 8) | in[at + static_cast<size_t>(i)];
    double value;
    // Copying the bits keeps the double's exact value and avoids reading an integer through a
    // pointer of another type.
    std::memcpy(&value, &bits, 8);
    return value;
}

// The frames of an SDIF file of 1TRC frames; fails the test on any other
// layout.
std::vector<ReadFrame> read_frames(const std::string &path)
{
    Bytes b = read_file(path);
    std::vector<ReadFrame> frames;
    EXPECT_GE(b.size(), 16u);
    // EXPECT_GE lets the function go on after a failure, so this return is what keeps the header
    // reads below inside the buffer.
    if (b.size() < 16)
        return frames;
    EXPECT_EQ("SDIF", std::string(b.begin(), b.begin() + 4));
    // An SDIF size field counts the bytes after itself, here the two 4-byte words that follow. The
    // header is therefore 16 bytes long, and the first frame starts there.
    EXPECT_EQ(8, get_be32(b, 4));
    EXPECT_EQ(3, get_be32(b, 8));
    EXPECT_EQ(1, get_be32(b, 12));
    size_t at = 16;
    while (at < b.size()) {
        EXPECT_EQ("1TRC", std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4));
        // The size leaves out the 4-byte signature and the size field itself. A frame of two rows
        // has 16 bytes of time, stream and matrix count, 16 of matrix header and 32 of data: size
        // 64, with the next frame 72 bytes on.
        int32_t size = get_be32(b, at + 4);
        ReadFrame f;
        f.time = get_be_double(b, at + 8);
        f.stream = get_be32(b, at + 16);
        f.matrices = get_be32(b, at + 20);
        // The matrix header follows the 24-byte frame header and holds a signature, data type, row
        // count and column count, 4 bytes each.
        size_t m = at + 24;
        EXPECT_EQ("1TRC", std::string(b.begin() + static_cast<long>(m), b.begin() + static_cast<long>(m) + 4));
        // Data type 4 is a 32-bit float, which is why a row of four columns takes 16 bytes below.
        EXPECT_EQ(4, get_be32(b, m + 4));
        int32_t rows = get_be32(b, m + 8);
        EXPECT_EQ(4, get_be32(b, m + 12));
        for (int32_t r = 0; r < rows; r++) {
            std::array<float, 4> row;
            for (size_t c = 0; c < 4; c++)
                row[c] = get_be_float(b, m + 16 + 16 * static_cast<size_t>(r) + 4 * c);
            f.rows.push_back(row);
        }
        frames.push_back(f);
        // Steps by the size stored in the file, not by the rows read, so a size that disagrees
        // with the row count lands the next signature check in the wrong place and fails it.
        at += 8 + static_cast<size_t>(size);
    }
    return frames;
}

// Returns the full path for use as an argument. A failed write is recorded as a test failure, but
// the path still comes back and the caller goes on.
std::string write_sound(const TempDir &dir, const std::string &name, const std::vector<double> &samples, int rate)
{
    std::string path = dir / name;
    EXPECT_TRUE(write_wav(path, samples, rate));
    return path;
}

// Starts the built program as a separate process, unlike the truncation test, which calls
// run_mqanalyze in process.
CliResult run_mqanalyze_cli(const std::vector<std::string> &args)
{
    return run_program(MQANALYZE_BIN, args);
}

// ------------------------------------------------ estimates against truth

struct EstimateCase {
    const char *sound;
    // In Hz; it also sets how far a peak may lie from its partial, a quarter of this value.
    double resolution;
    bool plain;
    double freq_rms;     // Hz
    double amp_rms;      // dB
    double phase_rms;    // radians
};

// The peaks of frame k x 0.005 s, analysed in process with the defaults.
std::vector<SpectralPeak> frame_peaks(const KnownSound &sound, const std::vector<double> &samples,
                                      const SpectrumPlan *plan, SpectrumWork *work, long k)
{
    PeakSettings settings;
    // Decibels become linear amplitudes: -100 dB gives 0.00001, and the 80 dB range below gives a
    // ratio of 0.0001.
    settings.floor_amp = std::pow(10.0, -100.0 / 20);
    settings.relative = std::pow(10.0, -80.0 / 20);
    settings.max_peaks = 400;
    settings.min_freq = 20;
    settings.max_freq = 0.49 * sound.rate;
    // A frame time need not fall on a sample. At 44100 Hz frame 1 lies at 220.5, so centre is 221
    // and the remainder passed on is -0.5; without it the phase would belong to the sample, not to
    // the frame time.
    double at = static_cast<double>(k) * 0.005 * sound.rate;
    long long centre = std::llround(at);
    std::vector<SpectralPeak> peaks;
    // The pointer is to the window's middle sample, so samples are needed on both sides of it. The
    // caller has to choose k far enough from the ends of the sound.
    analyse_frame(plan, work, &settings, samples.data() + centre, at - static_cast<double>(centre), &peaks);
    return peaks;
}

// Every partial within 60 dB of the loudest, in every seventh frame whose
// window lies inside the sound, is found within a quarter of the
// resolution, with rms errors within the case's.
TEST(MqanalyzeEstimates, KnownPartialsAtTheFrameTimes)
{
    const EstimateCase cases[] = {
        {"harmonics", 180, false, 0.01, 0.005, 2e-4},
        {"harmonics", 180, true, 0.01, 0.005, 1e-4},
        {"glide", 100, false, 0.01, 0.005, 1e-4},
        // A linear chirp stands for the vibrato's curving frequency over
        // the window: the frequency is a mean, the phase stays exact.
        {"vibrato", 150, false, 0.2, 0.005, 1e-3},
        {"bell", 100, false, 0.005, 0.005, 3e-4},
        {"close", 40, false, 0.01, 0.005, 1e-4},
        {"noisy", 60, false, 0.05, 0.1, 0.01},
    };
    for (const EstimateCase &c : cases) {
        SCOPED_TRACE(std::string(c.sound) + (c.plain ? " --plain" : ""));
        KnownSound sound = known_sound(c.sound);
        std::vector<double> samples = make_samples(sound);
        SpectrumPlan plan;
        // The last argument turns on the chirp-aware estimate, so plain cases pass false.
        ASSERT_EQ(0, make_spectrum_plan(&plan, sound.rate, c.resolution, !c.plain));
        SpectrumWork work;
        // The work space is made from the plan and both serve all the frames of the case; it is
        // freed before the plan.
        make_spectrum_work(&work, &plan);
        // Half the window in seconds, with one sample to spare, which covers the up to half a
        // sample by which frame_peaks rounds the centre.
        double half = static_cast<double>(plan.half + 1) / sound.rate;
        double freq2 = 0, amp2 = 0, phase2 = 0;
        long count = 0;
        // Frame 0 is left out and the step of seven keeps the run short: the times are 0.005,
        // 0.040, 0.075 s and so on.
        for (long k = 1; k * 0.005 < sound.duration; k += 7) {
            double t = k * 0.005;
            if (t - half < 0 || t + half > sound.duration)
                continue;
            std::vector<SpectralPeak> peaks = frame_peaks(sound, samples, &plan, &work, k);
            // Taken afresh in each frame, since the partials' amplitudes may change with time.
            double loudest = 0;
            for (size_t p = 0; p < sound.partials.size(); p++)
                loudest = std::max(loudest, partial_at(sound, p, t).amp);
            for (size_t p = 0; p < sound.partials.size(); p++) {
                PartialState truth = partial_at(sound, p, t);
                // 0.001 is 60 dB below the loudest, which leaves 20 dB of margin to the 80 dB
                // range set in frame_peaks, so a partial near the edge of that range is not
                // demanded.
                if (truth.amp < 1e-3 * loudest)
                    continue;   // below the relative threshold
                // Matches by frequency alone. Peaks that are nearest to no partial, such as those
                // noise may cause, are not counted as errors.
                auto near = std::min_element(peaks.begin(), peaks.end(), [&](const SpectralPeak &a, const SpectralPeak &b) {
                    return std::abs(a.freq - truth.freq) < std::abs(b.freq - truth.freq);
                });
                // With no peaks min_element returns the end iterator, which must not be
                // dereferenced below.
                ASSERT_NE(peaks.end(), near);
                // Stops the test on a wrong match, which would otherwise swamp the mean errors. At
                // a resolution of 180 Hz the peak must lie within 45 Hz.
                ASSERT_LT(std::abs(near->freq - truth.freq), c.resolution / 4) << "t " << t << " partial " << p;
                freq2 += std::pow(near->freq - truth.freq, 2);
                // The amplitude error is a ratio in dB: 0.1 percent too loud counts as about
                // 0.0087 dB, already over the 0.005 dB that most cases allow.
                amp2 += std::pow(20 * std::log10(near->amp / truth.amp), 2);
                // The remainder brings the difference into -pi to pi, so phases of 3.14 and -3.14
                // count as about 0.003 radians apart, not 6.28.
                phase2 += std::pow(std::remainder(near->phase - truth.phase, 2 * PI), 2);
                count++;
            }
        }
        // Guards the divisions below, and fails a case whose sound is too short for a single whole
        // window.
        ASSERT_GT(count, 0);
        EXPECT_LE(std::sqrt(freq2 / count), c.freq_rms);
        EXPECT_LE(std::sqrt(amp2 / count), c.amp_rms);
        EXPECT_LE(std::sqrt(phase2 / count), c.phase_rms);
        free_spectrum_work(&work);
        free_spectrum_plan(&plan);
    }
}

// The plain estimates follow a changing frequency less well: the chirp-aware
// estimate is what the default mode is for.
TEST(MqanalyzeEstimates, PlainModeMisstatesAGlide)
{
    KnownSound sound = known_sound("glide");
    std::vector<double> samples = make_samples(sound);
    // Element 0 is the plain estimate and element 1 the chirp-aware one, following the loop
    // variable.
    double phase_error[2];
    for (int chirp = 0; chirp < 2; chirp++) {
        SpectrumPlan plan;
        ASSERT_EQ(0, make_spectrum_plan(&plan, sound.rate, 100, chirp == 1));
        SpectrumWork work;
        make_spectrum_work(&work, &plan);
        // Frame 101 lies at 0.505 s, the time at which the truth is taken below.
        std::vector<SpectralPeak> peaks = frame_peaks(sound, samples, &plan, &work, 101);
        // A single peak makes peaks[0] the one to compare with partial 0.
        ASSERT_EQ(1u, peaks.size());
        PartialState truth = partial_at(sound, 0, 101 * 0.005);
        // Adds radians to decibels, so the sum is only a yardstick: below the limit, both errors
        // are below it, while a large sum may come from either.
        phase_error[chirp] = std::abs(std::remainder(peaks[0].phase - truth.phase, 2 * PI)) +
                             std::abs(20 * std::log10(peaks[0].amp / truth.amp));
        free_spectrum_work(&work);
        free_spectrum_plan(&plan);
    }
    // The two limits lie a factor of ten apart, so the modes must differ clearly and not just in
    // rounding.
    EXPECT_GT(phase_error[0], 1e-3);
    EXPECT_LT(phase_error[1], 1e-4);
}

// The test of the deep peaks against the median power of their block, on a
// spectrum built by hand: a block crowded with deep noise maxima (many
// more than a block's median is looked up for) and a block with a few, each
// holding one deep partial that stands well above the block's median but
// below a share of its bins. Exactly the strongest peak, the two partials
// and no noise maximum are kept.
TEST(MqanalyzeEstimates, DeepPeaksAgainstTheirBlocksMedian)
{
    SpectrumPlan plan;
    ASSERT_EQ(0, make_spectrum_plan(&plan, 44100, 60, false));
    SpectrumWork work;
    make_spectrum_work(&work, &plan);
    // A block: 64 bins of the window without padding, about 297 here.
    double block = 64.0 * static_cast<double>(plan.size) / plan.length;
    ASSERT_GT(block, 250);
    ASSERT_LT(block, 350);
    std::vector<double> &power = work.power;
    std::fill(power.begin(), power.end(), 1e-9);
    auto at = [&](double blocks) { return static_cast<size_t>(std::lround(blocks * block)); };
    size_t top = at(0.6);
    power[top] = 1;
    // The crowded block: a maximum every other bin, 3 dB above the rest.
    for (size_t k = at(2.1); k < at(2.9); k += 2)
        power[k] = 2e-9;
    size_t crowded_partial = at(2.5) + 1;
    power[crowded_partial] = 1e-7;
    // The sparse block: a third of it a plateau at 1e-8 (a maximum at its
    // first bin, 10 dB above the median), five small bumps, a partial at
    // 1e-7: above the median by 20 dB, below the plateau times the margin.
    for (size_t k = at(4.1); k < at(4.43); k++)
        power[k] = 1e-8;
    for (int n = 0; n < 5; n++)
        power[at(4.47) + static_cast<size_t>(12 * n)] = 3e-9;
    size_t sparse_partial = at(4.75);
    power[sparse_partial] = 1e-7;
    for (long k = 0; k < plan.bins; k++) {
        work.plain[k][0] = std::sqrt(power[static_cast<size_t>(k)]);
        work.plain[k][1] = 0;
    }
    PeakSettings settings;
    settings.floor_amp = 1e-20;
    settings.relative = 1e-10;
    settings.max_peaks = 7000;
    settings.min_freq = 20;
    settings.max_freq = 20000;
    std::vector<SpectralPeak> peaks;
    pick_peaks(&plan, &work, &settings, 0, &peaks);
    std::vector<long> bins;
    for (const SpectralPeak &p : peaks)
        bins.push_back(std::lround(p.freq * static_cast<double>(plan.size) / plan.rate));
    EXPECT_EQ((std::vector<long>{static_cast<long>(top), static_cast<long>(crowded_partial),
                                 static_cast<long>(sparse_partial)}),
              bins);
    free_spectrum_work(&work);
    free_spectrum_plan(&plan);
}

// -------------------------------------------------- the whole loop

struct LoopCase {
    std::string sound;     // a known sound, or a fixture file name
    double resolution;
    bool plain;
    double snr;            // dB at least, over the interior
};

// mqanalyze, trackweld with no warning, mqdump --check "sound", and the
// rendering by mqsynth --phase against the source.
TEST(MqanalyzeLoop, ConvertsChecksAndRendersBack)
{
    // Speech runs in both modes, and plain mode is held to a lower ratio, 16 dB against 20.
    const LoopCase cases[] = {
        {"harmonics", 180, false, 85}, {"glide", 100, false, 60},       {"vibrato", 150, false, 60},
        {"bell", 100, false, 80},      {"close", 40, false, 85},        {"noisy", 60, false, 28},
        {"speech.wav", 100, false, 20},
        {"speech.wav", 100, true, 16}, {"pluck.wav", 150, false, 55},
    };
    for (const LoopCase &c : cases) {
        SCOPED_TRACE(c.sound + (c.plain ? " --plain" : ""));
        TempDir dir;
        std::string wav;
        // A name with .wav in it is a committed recording; any other is a known sound, made and
        // written into the temporary directory first.
        if (c.sound.find(".wav") != std::string::npos) {
            wav = SOUNDS + c.sound;
        } else {
            KnownSound sound = known_sound(c.sound);
            wav = write_sound(dir, "in.wav", make_samples(sound), sound.rate);
        }
        // The source's own rate goes on to mqsynth, so the rendering can be compared with it
        // sample by sample.
        int rate = 0;
        std::vector<double> source = read_sound(wav, &rate);
        std::vector<std::string> args = {"--resolution", std::to_string(c.resolution), wav, dir / "a.sdif"};
        if (c.plain)
            args.insert(args.begin(), "--plain");
        CliResult a = run_mqanalyze_cli(args);
        ASSERT_EQ(0, a.status) << a.err;
        // A successful run must leave standard error empty as well as exit with 0.
        EXPECT_EQ("", a.err);
        CliResult t = run_trackweld({dir / "a.sdif", HEAD, dir / "a.mq"});
        ASSERT_EQ(0, t.status) << t.err;
        // Warnings are looked for on standard output, because trackweld can print one and still
        // exit with 0.
        EXPECT_EQ(std::string::npos, t.out.find("WARNING")) << t.out;
        EXPECT_EQ("", t.err);
        CliResult check = run_program(MQDUMP_BIN, {"--check", dir / "a.mq"});
        EXPECT_EQ(0, check.status);
        // The verdict must open the output, so the path and the word sound have to stand at
        // position 0.
        EXPECT_EQ(0u, check.out.find(dir / "a.mq" + ": sound,")) << check.out;
        // The period has to equal the hop of the analysis, which is the default 0.005 s because no
        // --hop was given above.
        CliResult s = run_program(MQSYNTH_BIN, {"--phase", "--rate", std::to_string(rate), "--period", "0.005",
                                                dir / "a.mq", dir / "back.wav"});
        ASSERT_EQ(0, s.status) << s.err;
        int back_rate = 0;
        std::vector<double> rendering = read_sound(dir / "back.wav", &back_rate);
        EXPECT_GE(interior_snr(source, rendering, rate, 0.05), c.snr);
    }
}

// mqsynth --residual on an analysis: the sound less its rendering, sample
// for sample on the analysis' time base, and a ratio as high as the
// rendering's quality.
TEST(MqanalyzeLoop, ResidualOfTheAnalysis)
{
    TempDir dir;
    KnownSound sound = known_sound("harmonics");
    std::vector<double> samples = make_samples(sound);
    // Faded in and out over 50 ms, so that the whole sound's ratio is the
    // interior's and not that of a click at each end.
    const size_t fade = static_cast<size_t>(0.05 * sound.rate);
    for (size_t n = 0; n < fade; n++) {
        double g = 0.5 - 0.5 * std::cos(PI * static_cast<double>(n) / static_cast<double>(fade));
        samples[n] *= g;
        samples[samples.size() - 1 - n] *= g;
    }
    std::string wav = write_sound(dir, "in.wav", samples, sound.rate);
    ASSERT_EQ(0, run_mqanalyze_cli({"--resolution", "180", wav, dir / "a.sdif"}).status);
    ASSERT_EQ(0, run_trackweld({dir / "a.sdif", HEAD, dir / "a.mq"}).status);
    CliResult r = run_program(MQSYNTH_BIN, {"--residual", wav, dir / "a.mq", dir / "res.wav"});
    ASSERT_EQ(0, r.status) << r.err;
    const std::string prefix = "mqsynth: " + dir / "res.wav" + ": signal-to-residual ratio ";
    ASSERT_EQ(0u, r.out.find(prefix)) << r.out;
    EXPECT_GE(std::stod(r.out.substr(prefix.size())), 50) << r.out;
    ASSERT_EQ(0, run_program(MQSYNTH_BIN, {"--rate", std::to_string(sound.rate), dir / "a.mq", dir / "back.wav"})
                     .status);
    int rate = 0;
    std::vector<double> source = read_sound(wav, &rate), rendering = read_sound(dir / "back.wav", &rate),
                        residual = read_sound(dir / "res.wav", &rate);
    // The records' deaths reach one hop past the sound's end; those samples
    // are left out.
    ASSERT_EQ(source.size(), residual.size());
    ASSERT_GE(rendering.size(), source.size());
    ASSERT_LE(rendering.size(), source.size() + static_cast<size_t>(0.005 * rate) + 1);
    double signal = 0, error = 0;
    for (size_t n = 0; n < source.size(); n++) {
        float expected = static_cast<float>(source[n] - rendering[n]);
        ASSERT_EQ(expected, static_cast<float>(residual[n])) << n;
        signal += source[n] * source[n];
        error += residual[n] * residual[n];
    }
    EXPECT_NEAR(10 * std::log10(signal / error), std::stod(r.out.substr(prefix.size())), 0.01);
}

// Digital silence between sounds: a tone, 30 ms of zeros, a noise burst,
// 100 ms of zeros, a chord; all cut off and started at full level.
struct Gap {
    double from, to;   // seconds
};

std::vector<double> sounds_with_gaps(int rate, std::vector<Gap> *gaps)
{
    std::vector<double> x;
    auto tone = [&](double f1, double a1, double f2, double a2, double seconds) {
        for (size_t n = 0; n < static_cast<size_t>(seconds * rate); n++) {
            double t = static_cast<double>(n) / rate;
            x.push_back(a1 * std::sin(2 * PI * f1 * t + 0.3) + a2 * std::sin(2 * PI * f2 * t + 1.1));
        }
    };
    auto silence = [&](double seconds) {
        double from = static_cast<double>(x.size()) / rate;
        x.resize(x.size() + static_cast<size_t>(seconds * rate), 0.0);
        gaps->push_back({from, static_cast<double>(x.size()) / rate});
    };
    tone(220, 0.3, 660, 0.1, 0.3);
    silence(0.03);
    Random random{7};
    for (size_t n = 0; n < static_cast<size_t>(0.25 * rate); n++)
        x.push_back(uniform(&random, -0.2, 0.2));
    silence(0.1);
    tone(440, 0.25, 1000, 0.2, 0.3);
    return x;
}

// The silence comes back as silence, to its edges: no track ramps into a
// gap, so the rendering's level over each whole gap, and its longest run of
// samples below -90 dBFS, are the gap's.
TEST(MqanalyzeLoop, DigitalSilenceStaysSilent)
{
    const int rate = 44100;
    std::vector<Gap> gaps;
    TempDir dir;
    std::string wav = write_sound(dir, "in.wav", sounds_with_gaps(rate, &gaps), rate);
    ASSERT_EQ(0, run_mqanalyze_cli({wav, dir / "a.sdif"}).status);
    ASSERT_EQ(0, run_trackweld({dir / "a.sdif", HEAD, dir / "a.mq"}).status);
    ASSERT_EQ(0, run_program(MQSYNTH_BIN, {"--rate", std::to_string(rate), dir / "a.mq", dir / "back.wav"}).status);
    int back_rate = 0;
    std::vector<double> back = read_sound(dir / "back.wav", &back_rate);
    const double quiet = std::pow(10.0, -90.0 / 20);
    for (const Gap &gap : gaps) {
        SCOPED_TRACE(gap.to - gap.from);
        size_t from = static_cast<size_t>(std::ceil(gap.from * rate)), to = static_cast<size_t>(gap.to * rate);
        ASSERT_LT(to, back.size());
        double energy = 0;
        for (size_t n = from; n < to; n++)
            energy += back[n] * back[n];
        double level = 10 * std::log10(std::max(energy / static_cast<double>(to - from), 1e-300));
        size_t run = 0, longest = 0;
        for (size_t n = from; n < to; n++) {
            run = std::fabs(back[n]) < quiet ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        double kept = static_cast<double>(longest) / rate;
        std::printf("gap %.0f ms: at %.1f dBFS, %.1f ms kept below -90 dBFS\n", 1000 * (gap.to - gap.from),
                    level, 1000 * kept);
        EXPECT_LE(level, -90);
        EXPECT_GE(kept, gap.to - gap.from - 2.0 / rate);
    }
}

// A fixture analysed (with args before it), converted and rendered back at
// the sound's rate: the source and the rendering.
void analyse_and_render(const std::string &wav, const std::vector<std::string> &args, std::vector<double> *source,
                        std::vector<double> *rendering)
{
    TempDir dir;
    std::vector<std::string> all = args;
    all.push_back(wav);
    all.push_back(dir / "a.sdif");
    CliResult a = run_mqanalyze_cli(all);
    ASSERT_EQ(0, a.status) << a.err;
    ASSERT_EQ(0, run_trackweld({dir / "a.sdif", HEAD, dir / "a.mq"}).status);
    int rate = 0;
    *source = read_sound(wav, &rate);
    ASSERT_EQ(0, run_program(MQSYNTH_BIN, {"--rate", std::to_string(rate), dir / "a.mq", dir / "back.wav"}).status);
    *rendering = read_sound(dir / "back.wav", &rate);
    rendering->resize(source->size(), 0.0);
}

// The mean square of x[from .. to - 1], in dB.
double level_db(const std::vector<double> &x, size_t from, size_t to)
{
    double energy = 0;
    for (size_t n = from; n < to; n++)
        energy += x[n] * x[n];
    return 10 * std::log10(std::max(energy / static_cast<double>(to - from), 1e-300));
}

// onset.wav (16 kHz): a quiet 300 Hz tone throughout, 46 dB down, and from
// sample 4821, between two frames, a pluck of five harmonics of 440 Hz. The
// 20 ms before the attack stay at the tone's level in the rendering, at any
// resolution, but for the last half hop, where the pluck's tracks may begin
// their ramp in: no frame before the attack carries it, where a window
// reaching across it used to sound it 13 dB below the attack.
TEST(MqanalyzeLoop, AnAttackIsNotHeardBeforeItStarts)
{
    const size_t onset = 4821, ms = 16, half_hop = 40;
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {}, {"--resolution", "60"}, {"--resolution", "200"}, {"--plain", "--resolution", "30"}}) {
        SCOPED_TRACE(args.empty() ? "resolution chosen" : args.back());
        std::vector<double> source, back;
        analyse_and_render(SOUNDS + "onset.wav", args, &source, &back);
        ASSERT_GT(back.size(), onset + 20 * ms);
        double attack = -400;
        for (size_t n = onset; n < onset + 20 * ms; n += ms)
            attack = std::max(attack, level_db(back, n, n + 2 * ms));
        double before = level_db(back, onset - 20 * ms, onset - half_hop),
               heard = level_db(source, onset - 20 * ms, onset - half_hop);
        std::printf("%s: the 20 ms before the attack %.1f dB below it (the source's %.1f dB)\n",
                    args.empty() ? "chosen" : args.back().c_str(), attack - before, attack - heard);
        EXPECT_GE(attack - before, 30);
        EXPECT_LE(before, heard + 3);
    }
}

// pluck_gap.wav (16 kHz): silence, a pluck from sample 3213 cut off
// mid-note at sample 7251, silence. The rendering is silent (below
// -90 dBFS) to the pluck's first sample and from its last on: the first frame with peaks is
// the first whose ramp in from the frame before lies within the sound, the
// last the last whose ramp out does; and the pluck sounds in between.
TEST(MqanalyzeLoop, ASoundCutOffMidNoteEndsThere)
{
    const size_t first = 3213, end = 7251;
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{}, {"--resolution", "60"}, {"--plain", "--resolution", "100"}}) {
        SCOPED_TRACE(args.empty() ? "resolution chosen" : args.back());
        std::vector<double> source, back;
        analyse_and_render(SOUNDS + "pluck_gap.wav", args, &source, &back);
        double loudest_outside = 0;
        for (size_t n = 0; n < back.size(); n++)
            if (n < first || n >= end)
                loudest_outside = std::max(loudest_outside, std::fabs(back[n]));
        EXPECT_LT(loudest_outside, std::pow(10.0, -90.0 / 20));
        // 16 kHz, a hop of 80 samples: the frames at 3360 and 7120 are the
        // first and last whose hop on either side lies in the pluck.
        EXPECT_GT(level_db(back, 3360, 3440), level_db(source, 3360, 3440) - 3);
        EXPECT_GT(level_db(back, 7040, 7120), level_db(source, 7040, 7120) - 3);
    }
}

// speech_gaps.wav: 1.45 s of espeak-ng's speech at 16 kHz whose pauses are
// set to digital silence. Every pause of 20 ms or more is silent in the
// rendering too (below -90 dBFS), from its first sample to its last.
TEST(MqanalyzeLoop, SpeechPausesStaySilent)
{
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{{}, {"--resolution", "60"}}) {
        SCOPED_TRACE(args.empty() ? "resolution chosen" : args.back());
        std::vector<double> source, back;
        analyse_and_render(SOUNDS + "speech_gaps.wav", args, &source, &back);
        size_t pauses = 0;
        for (size_t n = 0; n < source.size();) {
            size_t m = n;
            while (m < source.size() && source[m] == 0)
                m++;
            if (m - n >= 320) {
                pauses++;
                double loudest = 0;
                for (size_t k = n; k < m; k++)
                    loudest = std::max(loudest, std::fabs(back[k]));
                EXPECT_LT(loudest, std::pow(10.0, -90.0 / 20)) << "the pause at sample " << n;
            }
            n = std::max(m, n + 1);
        }
        EXPECT_EQ(5u, pauses);
    }
}

// Four sines of 0.2 for 3 s at 44.1 kHz, cut off at both ends as sox's
// synth makes them, with noise far below them: 16-bit samples with TPDF
// dither whose error is shaped by (1 - 1/z)^4 (24 dB louder at the top of
// the band, as mastering tools shape it), or white noise at -80 dBFS.
std::vector<double> chord_with_noise(bool shaped_dither)
{
    const int rate = 44100;
    const size_t count = 3 * rate;
    const double freqs[] = {261.63, 329.63, 392.0, 523.25};
    Random random{11};
    std::vector<double> x(count);
    double e[4] = {0, 0, 0, 0};   // the last quantisation errors, newest first
    for (size_t n = 0; n < count; n++) {
        double t = static_cast<double>(n) / rate, v = 0;
        for (double f : freqs)
            v += 0.2 * std::sin(2 * PI * f * t);
        if (shaped_dither) {
            v += -4 * e[0] + 6 * e[1] - 4 * e[2] + e[3];
            double dither = uniform(&random, -0.5, 0.5) + uniform(&random, -0.5, 0.5);
            double q = std::round(v * 32768 + dither) / 32768;
            e[3] = e[2], e[2] = e[1], e[1] = e[0], e[0] = q - v;
            x[n] = q;
        } else {
            x[n] = v + std::pow(10.0, -80.0 / 20) * std::sqrt(3.0) * uniform(&random, -1, 1);
        }
    }
    return x;
}

// The tracks the converter makes of mqanalyze's analysis of wav (with the
// options given first), as mqdump --stats counts them; -1 when a step fails.
long tracks_of_analysis(const TempDir &dir, const std::vector<std::string> &options, const std::string &wav)
{
    std::vector<std::string> args = options;
    args.push_back(wav);
    args.push_back(dir / "a.sdif");
    if (run_mqanalyze_cli(args).status != 0 || run_trackweld({dir / "a.sdif", HEAD, dir / "a.mq"}).status != 0)
        return -1;
    CliResult stats = run_program(MQDUMP_BIN, {"--stats", dir / "a.mq"});
    size_t at = stats.out.find("\ntracks");
    if (stats.status != 0 || at == std::string::npos)
        return -1;
    return std::stol(stats.out.substr(at + 8));
}

// Noise far below the partials does not become tracks: the converter's
// tracks are the four sines' and a few more at most.
TEST(MqanalyzeLoop, NoiseFarBelowThePartialsMakesNoTracks)
{
    for (bool shaped : {true, false}) {
        SCOPED_TRACE(shaped ? "shaped dither" : "white noise");
        TempDir dir;
        long tracks = tracks_of_analysis(dir, {}, write_sound(dir, "in.wav", chord_with_noise(shaped), 44100));
        std::printf("%s: %ld tracks\n", shaped ? "shaped dither" : "white noise", tracks);
        EXPECT_GE(tracks, 4);
        EXPECT_LE(tracks, 12);
    }
}

// chord_edges.wav (16 kHz, 16 bits with sox's dither): four sines of a C
// major chord for 1 s, at full level from the first sample to the last, as
// sox's synth makes them. The frames whose windows reach past either end see
// the chord going on, so the converter's tracks are the four partials, in
// both modes; a continuation that lost them a window on gave 17 tracks, 13
// of them short ones at the ends.
TEST(MqanalyzeLoop, ASteadySoundCutAtBothEndsKeepsItsPartials)
{
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{{}, {"--plain"}}) {
        SCOPED_TRACE(args.empty() ? "default" : args.back());
        TempDir dir;
        EXPECT_EQ(4, tracks_of_analysis(dir, args, SOUNDS + "chord_edges.wav"));
    }
}

// Three harmonics of 220 Hz in 16-bit steps that swell in over 20 ms from
// the first sample and fade out over the last 20 ms: partials held on past
// the ends at the level of the windows there would meet the sound's first
// and last samples with a step, and the frames about them would find short
// tracks beside the harmonics (39 tracks); such ends are continued by
// prediction instead.
TEST(MqanalyzeLoop, ASoundThatSwellsInAndFadesOutMakesNoTracksAtItsEnds)
{
    const int rate = 16000;
    const size_t count = static_cast<size_t>(0.5 * rate), ramp = static_cast<size_t>(0.02 * rate);
    std::vector<double> x(count);
    for (size_t n = 0; n < count; n++) {
        double t = static_cast<double>(n) / rate;
        double g = std::min({1.0, static_cast<double>(n) / ramp, static_cast<double>(count - 1 - n) / ramp});
        double v = g * (0.3 * std::sin(2 * PI * 220 * t) + 0.2 * std::sin(2 * PI * 440 * t + 1) +
                        0.1 * std::sin(2 * PI * 660 * t + 2));
        x[n] = std::round(v * 32767) / 32768;
    }
    TempDir dir;
    long tracks = tracks_of_analysis(dir, {}, write_sound(dir, "in.wav", x, rate));
    std::printf("%ld tracks\n", tracks);
    EXPECT_GE(tracks, 3);
    EXPECT_LE(tracks, 12);
}

// mqsynth's default phase rule takes the analysis' phases at every
// resolution from 20 to 450 Hz, on speech whose partials the coarse ones no
// longer tell apart too, and leaves hetro's, which do not fit, alone.
TEST(MqanalyzeLoop, DefaultPhaseRuleTakesTheAnalysisPhases)
{
    auto verdict = [](const std::string &mq) {
        CliResult stats = run_program(MQDUMP_BIN, {"--stats", mq});
        EXPECT_EQ(0, stats.status);
        size_t at = stats.out.find("(mqsynth's default: ");
        return at == std::string::npos ? stats.out : stats.out.substr(at + 20);
    };
    for (const char *sound : {"speech.wav", "pluck.wav"})
        for (const char *resolution : {"20", "60", "150", "300", "450"}) {
            SCOPED_TRACE(std::string(sound) + " at " + resolution + " Hz");
            TempDir dir;
            ASSERT_EQ(0, run_mqanalyze_cli({"--resolution", resolution, SOUNDS + sound, dir / "a.sdif"}).status);
            ASSERT_EQ(0, run_trackweld({dir / "a.sdif", HEAD, dir / "a.mq"}).status);
            EXPECT_EQ("--phase)\n", verdict(dir / "a.mq"));
        }
    for (const char *analysis : {"harmonic.sdif", "tremolo.sdif"}) {
        SCOPED_TRACE(analysis);
        TempDir dir;
        const std::string hetro = std::string(FIXTURE_DIR) + "/mqsynth/";
        ASSERT_EQ(0, run_trackweld({hetro + analysis, hetro + "hetro.head", dir / "h.mq"}).status);
        EXPECT_EQ("--no-phase)\n", verdict(dir / "h.mq"));
    }
}

// ------------------------------------------------------ the SDIF file

// Frames at k x hop up to the sound's end, stream 0, one matrix each, rows
// in strictly rising frequency; an empty frame where the sound is silent; a
// steady partial keeps one index.
TEST(MqanalyzeOutput, FramesOnTheHopGridWithStableIndices)
{
    TempDir dir;
    const int rate = 8000;
    std::vector<double> samples(static_cast<size_t>(rate * 0.6), 0.0);
    for (size_t n = 0; n < static_cast<size_t>(rate * 0.25); n++)
        samples[n] = 0.5 * std::cos(2 * PI * 500 * n / rate) + 0.25 * std::cos(2 * PI * 1250 * n / rate + 1);
    std::string wav = write_sound(dir, "in.wav", samples, rate);
    CliResult r = run_mqanalyze_cli({"--hop", "0.01", wav, dir / "out.sdif"});
    ASSERT_EQ(0, r.status) << r.err;
    std::vector<ReadFrame> frames = read_frames(dir / "out.sdif");
    ASSERT_EQ(60u, frames.size());
    size_t peaks = 0;
    std::set<float> steady_index, indices;
    for (size_t k = 0; k < frames.size(); k++) {
        const ReadFrame &f = frames[k];
        for (const auto &row : f.rows)
            indices.insert(row[0]);
        peaks += f.rows.size();
        EXPECT_EQ(static_cast<double>(k + 1) * 0.01, f.time);
        EXPECT_EQ(0, f.stream);
        EXPECT_EQ(1, f.matrices);
        for (size_t i = 1; i < f.rows.size(); i++)
            EXPECT_LT(f.rows[i - 1][1], f.rows[i][1]) << "frame " << k;
        double t = f.time;
        if (t > 0.06 && t < 0.19) {
            ASSERT_EQ(2u, f.rows.size()) << "frame " << k;
            EXPECT_NEAR(500, f.rows[0][1], 0.01);
            EXPECT_NEAR(0.5, f.rows[0][2], 1e-4);
            EXPECT_NEAR(1250, f.rows[1][1], 0.01);
            steady_index.insert(f.rows[0][0]);
        }
        if (t > 0.4) {
            EXPECT_TRUE(f.rows.empty()) << "frame " << k;
        }
    }
    EXPECT_EQ(1u, steady_index.size());
    // The summary counts the rows' indices, which are not the converter's
    // tracks, and says so.
    EXPECT_EQ("mqanalyze: " + dir / "out.sdif" + ": 60 frames of 0.01 s, " + std::to_string(peaks) + " peaks, " +
                  std::to_string(indices.size()) +
                  " row indices (mqanalyze's own tracks; trackweld links the peaks by its own rules)\n",
              r.out);
}

// A frame whose window reaches past the start or the end sees the sound
// continued: a tone that starts and stops abruptly is at its full
// amplitude from the first frame to the last.
TEST(MqanalyzeOutput, FramesAtTheEndsSeeTheSoundGoOn)
{
    TempDir dir;
    const int rate = 16000;
    std::vector<double> samples(static_cast<size_t>(rate * 0.3));
    for (size_t n = 0; n < samples.size(); n++)
        samples[n] = 0.3 * std::cos(2 * PI * 700 * n / rate + 0.5) + 0.2 * std::cos(2 * PI * 740 * n / rate);
    std::string wav = write_sound(dir, "in.wav", samples, rate);
    // The tones at 700 and 740 Hz lie exactly the asked 40 Hz apart, so both must still be told
    // apart at the ends.
    ASSERT_EQ(0, run_mqanalyze_cli({"--resolution", "40", wav, dir / "out.sdif"}).status);
    std::vector<ReadFrame> frames = read_frames(dir / "out.sdif");
    ASSERT_EQ(60u, frames.size());
    // Frame 0 is at 0.005 s, 80 samples in, and frame 59 at 0.3 s, where the sound has just ended;
    // half of its window has no samples of its own.
    for (size_t k : {size_t(0), size_t(59)}) {
        ASSERT_EQ(2u, frames[k].rows.size()) << k;
        EXPECT_NEAR(700, frames[k].rows[0][1], 0.01) << k;
        EXPECT_NEAR(0.3, frames[k].rows[0][2], 1e-4) << k;
        EXPECT_NEAR(740, frames[k].rows[1][1], 0.01) << k;
        EXPECT_NEAR(0.2, frames[k].rows[1][2], 1e-4) << k;
    }
}

// Three harmonics of a rising note at full level to the last sample, 6 s
// at 8 kHz: 1200 frames, several batches at every thread count, and a
// continuation past the end fitted to a sounding history: its partials,
// or with a tremolo of depth tremolo at 7 Hz, which they do not rebuild,
// its prediction.
std::vector<double> note_to_the_end(int rate, double tremolo)
{
    std::vector<double> samples(static_cast<size_t>(6 * rate));
    for (size_t n = 0; n < samples.size(); n++) {
        double t = static_cast<double>(n) / rate, phase = 2 * PI * (220 * t + 10 * t * t);
        samples[n] = (1 + tremolo * std::sin(2 * PI * 7 * t)) *
                     (0.3 * std::cos(phase) + 0.2 * std::cos(2 * phase + 1) + 0.1 * std::cos(3 * phase + 2));
    }
    return samples;
}

// The same bytes whatever the thread count, in both modes: on speech that
// ends in silence, and on notes still sounding at the end, whose last
// frames see the sound continued from its last samples however the frames
// fell into batches.
TEST(MqanalyzeOutput, SameBytesForAnyThreadCount)
{
    TempDir dir;
    std::string note = write_sound(dir, "note.wav", note_to_the_end(8000, 0), 8000),
                tremolo = write_sound(dir, "tremolo.wav", note_to_the_end(8000, 0.5), 8000);
    for (const std::string &wav : {SOUNDS + "speech.wav", note, tremolo}) {
        for (const char *mode : {"", "--plain"}) {
            Bytes first;
            for (const char *threads : {"1", "2", "3", "4", "7", "8", "16", "32"}) {
                SCOPED_TRACE(wav + " " + mode + " --threads " + threads);
                std::vector<std::string> args = {"--threads", threads, wav, dir / "out.sdif"};
                if (*mode != '\0')
                    args.insert(args.begin(), mode);
                ASSERT_EQ(0, run_mqanalyze_cli(args).status);
                Bytes bytes = read_file(dir / "out.sdif");
                if (first.empty())
                    first = bytes;
                EXPECT_TRUE(bytes == first);
            }
            if (wav != SOUNDS + "speech.wav") {
                std::vector<ReadFrame> frames = read_frames(dir / "out.sdif");
                ASSERT_EQ(1200u, frames.size());
                // The note's harmonics at 6 s, where the tremolo is at 1.
                for (const std::array<double, 2> &h : {std::array<double, 2>{340, 0.3}, {680, 0.2}, {1020, 0.1}}) {
                    bool heard = false;
                    for (const std::array<float, 4> &row : frames.back().rows)
                        heard = heard || (std::fabs(row[1] - h[0]) < 5 && std::fabs(row[2] - h[1]) < 0.2 * h[1]);
                    EXPECT_TRUE(heard) << "the note's " << h[0] << " Hz sounds in the last frame";
                }
                if (wav == note) {
                    EXPECT_EQ(3u, frames.back().rows.size()) << "the note's harmonics alone";
                }
            }
        }
    }
}

// Two glides of 4000 Hz a second, one up and one down, every 30 ms: each
// step (120 Hz) is beyond the tracking's tolerance (half the resolution,
// 100 Hz), so that only the frequencies carried along their slopes meet,
// and each glide keeps one index.
TEST(MqanalyzeOutput, FastGlidesKeepTheirIndices)
{
    TempDir dir;
    const int rate = 16000;
    const double slope = 4000, hop = 0.03, resolution = 200;
    ASSERT_GT(slope * hop, resolution / 2);
    std::vector<double> samples(static_cast<size_t>(0.6 * rate));
    for (size_t n = 0; n < samples.size(); n++) {
        double t = static_cast<double>(n) / rate;
        samples[n] = 0.4 * std::cos(2 * PI * (1000 * t + 0.5 * slope * t * t)) +
                     0.3 * std::cos(2 * PI * (7500 * t - 0.5 * slope * t * t) + 1);
    }
    std::string wav = write_sound(dir, "in.wav", samples, rate);
    CliResult r = run_mqanalyze_cli({"--resolution", "200", "--hop", "0.03", "--relative", "30", wav, dir / "out.sdif"});
    ASSERT_EQ(0, r.status) << r.err;
    std::vector<ReadFrame> frames = read_frames(dir / "out.sdif");
    ASSERT_EQ(20u, frames.size());
    std::set<float> rising, falling;
    for (const ReadFrame &f : frames) {
        if (f.time < 0.05 || f.time > 0.55)
            continue;
        ASSERT_EQ(2u, f.rows.size()) << f.time;
        EXPECT_NEAR(1000 + slope * f.time, f.rows[0][1], 1) << f.time;
        EXPECT_NEAR(7500 - slope * f.time, f.rows[1][1], 1) << f.time;
        rising.insert(f.rows[0][0]);
        falling.insert(f.rows[1][0]);
    }
    EXPECT_EQ(1u, rising.size());
    EXPECT_EQ(1u, falling.size());
}

// Options that pick peaks: each drops what it says and keeps the rest.
TEST(MqanalyzeOutput, ThresholdsAndRanges)
{
    TempDir dir;
    const int rate = 16000;
    std::vector<double> samples(static_cast<size_t>(rate * 0.3));
    // The levels are -20 dB at 300 Hz, -60 dB at 2000 Hz and -40 dB at 5000 Hz, spaced so that a
    // threshold can fall between them.
    for (size_t n = 0; n < samples.size(); n++)
        samples[n] = 0.1 * std::cos(2 * PI * 300 * n / rate) + 0.001 * std::cos(2 * PI * 2000 * n / rate) +
                     0.01 * std::cos(2 * PI * 5000 * n / rate);
    std::string wav = write_sound(dir, "in.wav", samples, rate);
    struct Case {
        std::vector<std::string> options;
        std::vector<double> freqs;   // in the middle frame
    };
    // A floor of -50 dB drops only the tone at -60. A range of 30 dB below the loudest ends at -50
    // and drops the same one. A limit on the number of peaks keeps the loudest, so 2000 Hz goes
    // first and then 5000 Hz.
    const Case cases[] = {
        {{}, {300, 2000, 5000}},
        {{"--floor", "-50"}, {300, 5000}},
        {{"--relative", "30"}, {300, 5000}},
        {{"--max-peaks", "2"}, {300, 5000}},
        {{"--min-freq", "1000"}, {2000, 5000}},
        {{"--max-freq", "3000"}, {300, 2000}},
        {{"--plain", "--max-peaks", "1"}, {300}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {wav, dir / "out.sdif"});
        CliResult r = run_mqanalyze_cli(args);
        ASSERT_EQ(0, r.status) << r.err;
        std::vector<ReadFrame> frames = read_frames(dir / "out.sdif");
        ASSERT_EQ(60u, frames.size());
        // Frame 29 is at 30 x 0.005 = 0.15 s, the middle of the sound and far from both ends.
        const ReadFrame &mid = frames[29];
        // Must stop the test on a mismatch, since the loop below indexes the rows by the expected
        // count.
        ASSERT_EQ(c.freqs.size(), mid.rows.size()) << args[0];
        for (size_t i = 0; i < c.freqs.size(); i++)
            EXPECT_NEAR(c.freqs[i], mid.rows[i][1], 0.5) << args[0];
    }
}

// --min-track: every track left spans at least that many frames; the
// default keeps all.
TEST(MqanalyzeOutput, ShortTracksDropped)
{
    TempDir dir;
    KnownSound noisy = known_sound("noisy");
    noisy.duration = 0.4;
    std::string wav = write_sound(dir, "in.wav", make_samples(noisy), noisy.rate);
    // Runs one analysis and returns the length of its shortest track in frames and the number of
    // tracks.
    auto lengths = [&](const std::vector<std::string> &options) {
        std::vector<std::string> args = options;
        // Both runs share this range, so only --min-track can make them differ.
        args.insert(args.end(), {"--relative", "40", wav, dir / "out.sdif"});
        EXPECT_EQ(0, run_mqanalyze_cli(args).status);
        std::map<float, int> runs;   // index: frames in its one run
        std::map<float, size_t> last;
        std::vector<ReadFrame> frames = read_frames(dir / "out.sdif");
        for (size_t k = 0; k < frames.size(); k++)
            for (const auto &row : frames[k].rows) {
                // An index seen before must have been in the frame just before this one. That
                // makes each index one unbroken run, so the count of its rows is the track's
                // length.
                if (last.count(row[0]) != 0) {
                    EXPECT_EQ(last[row[0]] + 1, k) << "index " << row[0] << " comes back";
                }
                last[row[0]] = k;
                runs[row[0]]++;
            }
        // Stays this large if there are no tracks at all, which would satisfy the check on the
        // shortest; the last check of the test rules that out.
        int shortest = 1 << 30;
        for (const auto &run : runs)
            shortest = std::min(shortest, run.second);
        return std::make_pair(shortest, runs.size());
    };
    auto all = lengths({});
    auto long_ones = lengths({"--min-track", "6"});
    // Without some tracks under six frames in the default run, the option would have nothing to
    // drop and the test would prove nothing.
    EXPECT_LT(all.first, 6);
    EXPECT_GE(long_ones.first, 6);
    EXPECT_LT(long_ones.second, all.second);
    EXPECT_GT(long_ones.second, 0u);
}

// --channel N reads that channel; without it the channels are averaged.
TEST(MqanalyzeOutput, ChannelChoice)
{
    TempDir dir;
    const int rate = 8000;
    std::vector<double> interleaved;
    // 2000 sample frames, each pushing its channel 1 value and then its channel 2 value, as
    // libsndfile expects interleaved data.
    for (int n = 0; n < rate / 4; n++) {
        interleaved.push_back(0.4 * std::cos(2 * PI * 400 * n / rate));
        interleaved.push_back(0.2 * std::cos(2 * PI * 1000 * n / rate));
    }
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 2;
    // Float samples avoid the rounding of 16-bit ones, so it cannot blur the amplitudes compared
    // below.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *f = sf_open((dir / "st.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(nullptr, f);
    // The count is in frames, not values: 2000 frames take all 4000 numbers.
    sf_writef_double(f, interleaved.data(), rate / 4);
    sf_close(f);
    struct Case {
        std::vector<std::string> options;
        std::vector<std::pair<double, double>> peaks;
    };
    // Averaging two channels halves a tone found in one alone: 0.4 becomes 0.2 and 0.2 becomes
    // 0.1. Channels are numbered from 1.
    const Case cases[] = {
        {{}, {{400, 0.2}, {1000, 0.1}}},
        {{"--channel", "1"}, {{400, 0.4}}},
        {{"--channel", "2"}, {{1000, 0.2}}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--relative", "60", dir / "st.wav", dir / "out.sdif"});
        ASSERT_EQ(0, run_mqanalyze_cli(args).status);
        std::vector<ReadFrame> frames = read_frames(dir / "out.sdif");
        ASSERT_EQ(50u, frames.size());
        // 0.25 s gives 50 frames; this one is at 25 x 0.005 = 0.125 s, the middle.
        const ReadFrame &mid = frames[24];
        ASSERT_EQ(c.peaks.size(), mid.rows.size());
        for (size_t i = 0; i < c.peaks.size(); i++) {
            EXPECT_NEAR(c.peaks[i].first, mid.rows[i][1], 0.01);
            EXPECT_NEAR(c.peaks[i].second, mid.rows[i][2], 1e-4);
        }
    }
    // Uses an output name of its own, as out.sdif is left over from the cases above and would
    // spoil the check that nothing was written.
    CliResult r = run_mqanalyze_cli({"--channel", "3", dir / "st.wav", dir / "out3.sdif"});
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.err.find("--channel 3 asked for, but the sound has 2 channels")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out3.sdif"));
}

// ------------------------------------------------------ bad input

// Each refused with exit 2, a message naming the trouble, nothing on
// standard output and nothing written.
TEST(MqanalyzeCli, BadInputRefused)
{
    TempDir dir;
    write_file(dir / "text.wav", Bytes{'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd', '\n'});
    std::string empty = write_sound(dir, "empty.wav", {}, 44100);
    // 200 samples last about 4.5 ms, just under the default hop of 5 ms, so no frame fits.
    std::string short_one = write_sound(dir, "short.wav", std::vector<double>(200, 0.1), 44100);
    std::string good = write_sound(dir, "good.wav", std::vector<double>(4410, 0.1), 44100);
    std::filesystem::create_directory(dir / "folder");
    // The link has another name but leads to the same file, so comparing path strings would not be
    // enough to protect the sound.
    std::filesystem::create_symlink(good, dir / "link.wav");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{dir / "text.wav", dir / "o.sdif"}, "text.wav: not a sound file libsndfile can read: "},
        {{dir / "missing.wav", dir / "o.sdif"}, "missing.wav: No such file or directory"},
        {{empty, dir / "o.sdif"}, "empty.wav: the sound is empty"},
        {{short_one, dir / "o.sdif"}, "short.wav: the sound (200 samples at 44100 Hz) is shorter than one hop of 0.005 s"},
        {{dir / "folder", dir / "o.sdif"}, "folder: is a directory"},
        {{good, dir / "nowhere/o.sdif"}, "nowhere/o.sdif: cannot create the SDIF file: No such file or directory"},
        {{good, dir / "folder"}, "folder: cannot create the SDIF file: Is a directory"},
        {{good, good}, "good.wav: will not write the analysis over the sound file"},
        {{good, dir / "link.wav"}, "link.wav: will not write the analysis over the sound file"},
    };
    // Taken once the inputs are in place, so a new, lost or left-over temporary file shows as a
    // difference after any case.
    std::vector<std::string> before = names_in_dir(dir.path);
    Bytes good_bytes = read_file(good);
    for (const Case &c : cases) {
        CliResult r = run_mqanalyze_cli(c.args);
        EXPECT_EQ(2, r.status) << c.message;
        EXPECT_EQ("", r.out) << c.message;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        EXPECT_EQ(0u, r.err.find("mqanalyze: ")) << r.err;
        EXPECT_EQ(before, names_in_dir(dir.path)) << c.message;
        EXPECT_TRUE(names_in_dir(dir / "folder").empty());
    }
    // The listing holds names only and would not show a sound overwritten in place, so the bytes
    // are compared too.
    EXPECT_TRUE(good_bytes == read_file(good));
}

TEST(MqanalyzeCli, UsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        std::string first_line;
    };
    // The names a and b are not created, so these messages must come from checking the arguments,
    // before a file is opened. In the --min-freq case both values are valid alone and only their
    // order is wrong.
    const Case cases[] = {
        {{}, "mqanalyze: no sound file given"},
        {{"in.wav"}, "mqanalyze: no output SDIF file given"},
        {{"a", "b", "c"}, "mqanalyze: only one sound file and one output file may be given"},
        {{"--frobnicate", "a", "b"}, "mqanalyze: unknown option --frobnicate"},
        {{"--resolution", "0", "a", "b"}, "mqanalyze: invalid frequency for --resolution (Hz, 1 to 10000): 0"},
        {{"--hop", "0", "a", "b"}, "mqanalyze: invalid time for --hop (seconds, above 0, at most 10): 0"},
        {{"--hop=-1", "a", "b"}, "mqanalyze: invalid time for --hop (seconds, above 0, at most 10): -1"},
        {{"--floor", "x", "a", "b"}, "mqanalyze: invalid level for --floor (dB, -400 to 100): x"},
        {{"--relative", "-3", "a", "b"}, "mqanalyze: invalid level for --relative (dB, 0 to 400): -3"},
        {{"--max-peaks", "0", "a", "b"}, "mqanalyze: invalid number for --max-peaks (1 to 7000): 0"},
        {{"--min-track", "1.5", "a", "b"}, "mqanalyze: invalid number for --min-track (1 to 100000): 1.5"},
        {{"--channel", "0", "a", "b"}, "mqanalyze: invalid channel for --channel (1 or more): 0"},
        {{"--threads", "0", "a", "b"}, "mqanalyze: invalid number for --threads (1 to 1024): 0"},
        {{"--min-freq", "500", "--max-freq", "400", "a", "b"}, "mqanalyze: --max-freq must be above --min-freq"},
        {{"a", "b", "--threads"}, "mqanalyze: option --threads needs a number of threads"},
    };
    for (const Case &c : cases) {
        CliResult r = run_mqanalyze_cli(c.args);
        EXPECT_EQ(2, r.status) << c.first_line;
        // Compares the whole of standard error, so a second complaint or a missing hint fails as
        // well.
        EXPECT_EQ(c.first_line + "\nTry 'mqanalyze --help' for more information.\n", r.err);
        EXPECT_EQ("", r.out);
    }
}

// A float WAV of two channels, 0.5 s at 8 kHz, with one sample that is not
// a finite number.
std::string write_stereo_with(const TempDir &dir, const std::string &name, size_t sample, int channel, double value)
{
    const int rate = 8000;
    std::vector<double> interleaved;
    for (int n = 0; n < rate / 2; n++) {
        interleaved.push_back(0.4 * std::cos(2 * PI * 400 * n / rate));
        interleaved.push_back(0.2 * std::cos(2 * PI * 1000 * n / rate));
    }
    interleaved[2 * sample + static_cast<size_t>(channel - 1)] = value;
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    std::string path = dir / name;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(nullptr, f);
    if (f != nullptr) {
        sf_writef_double(f, interleaved.data(), rate / 2);
        sf_close(f);
    }
    return path;
}

// A NaN or an infinity in a sound analysed is refused, naming its time and
// channel; nothing is written and an old output stays. A channel not
// analysed is not looked at.
TEST(MqanalyzeCli, NonFiniteSamplesRefused)
{
    TempDir dir;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        size_t sample;
        double value;
        std::vector<std::string> options;
        std::string message;   // after "mqanalyze: PATH: "
    };
    const Case cases[] = {
        {3, nan, {}, "the sample at 0.000375 s (sample 3) of channel 2 is not a finite number (nan)"},
        {3990, inf, {}, "the sample at 0.49875 s (sample 3990) of channel 2 is not a finite number (inf)"},
        {3, inf, {}, "the sample at 0.000375 s (sample 3) of channel 2 is not a finite number (inf)"},
        {3990, nan, {"--plain"}, "the sample at 0.49875 s (sample 3990) of channel 2 is not a finite number (nan)"},
        {2000, -inf, {"--channel", "2"}, "the sample at 0.25 s (sample 2000) of channel 2 is not a finite number (-inf)"},
    };
    const Bytes old = {'o', 'l', 'd'};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        std::string wav = write_stereo_with(dir, "bad.wav", c.sample, 2, c.value);
        write_file(dir / "out.sdif", old);
        std::vector<std::string> before = names_in_dir(dir.path);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {wav, dir / "out.sdif"});
        CliResult r = run_mqanalyze_cli(args);
        EXPECT_EQ(2, r.status);
        EXPECT_EQ("", r.out);
        EXPECT_EQ("mqanalyze: " + wav + ": " + c.message + "\n", r.err);
        EXPECT_TRUE(old == read_file(dir / "out.sdif"));
        EXPECT_EQ(before, names_in_dir(dir.path));
    }
    std::string wav = write_stereo_with(dir, "bad.wav", 3, 2, nan);
    CliResult r = run_mqanalyze_cli({"--channel", "1", wav, dir / "one.sdif"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(100u, read_frames(dir / "one.sdif").size());
}

// Without --resolution the resolution is chosen on the sound and said on
// standard error, and the analysis is the one --resolution gives at that
// value: fine for partials 50 Hz apart, coarse for a pluck's attack. A
// sound too short for the longest candidate window, or one below the floor
// (a tone at -120 dB), takes the default of 60 Hz, and says so.
TEST(MqanalyzeCli, ResolutionChosenFromTheSoundAndSaid)
{
    TempDir dir;
    const int rate = 16000;
    std::vector<double> close(2 * rate), short_tone(rate / 10), quiet(rate);
    for (size_t n = 0; n < close.size(); n++)
        for (int k = 2; k <= 20; k++)
            close[n] += 0.05 * std::sin(2 * PI * 50 * k * static_cast<double>(n) / rate + k);
    for (size_t n = 0; n < short_tone.size(); n++)
        short_tone[n] = 0.5 * std::sin(2 * PI * 440 * static_cast<double>(n) / rate);
    for (size_t n = 0; n < quiet.size(); n++)
        quiet[n] = 1e-6 * std::sin(2 * PI * 1000 * static_cast<double>(n) / rate);
    struct Case {
        std::string wav;
        double low, high;   // the resolution chosen lies within
        const char *said;   // the line after the resolution, up to the figure
    };
    const std::string fallback = " Hz, the default: the sound is too short or too quiet to choose on "
                                 "(--resolution HZ sets it)\n";
    const Case cases[] = {
        {write_sound(dir, "close.wav", close, rate), 30, 45, " Hz, chosen on its first 2 s (its peaks rebuild them to "},
        {SOUNDS + "onset.wav", 135, 200, " Hz, chosen on its first 0.5 s (its peaks rebuild them to "},
        {write_sound(dir, "short.wav", short_tone, rate), 60, 60, nullptr},
        {write_sound(dir, "quiet.wav", quiet, rate), 60, 60, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wav);
        CliResult a = run_mqanalyze_cli({c.wav, dir / "auto.sdif"});
        ASSERT_EQ(0, a.status) << a.err;
        const std::string prefix = "mqanalyze: " + c.wav + ": resolution ";
        ASSERT_EQ(0u, a.err.find(prefix)) << a.err;
        size_t digits = 0;
        double resolution = std::stod(a.err.substr(prefix.size()), &digits);
        EXPECT_GE(resolution, c.low);
        EXPECT_LE(resolution, c.high);
        std::string rest = a.err.substr(prefix.size() + digits);
        if (c.said == nullptr) {
            EXPECT_EQ(fallback, rest);
        } else {
            ASSERT_EQ(0u, rest.find(c.said)) << rest;
            std::string figure = rest.substr(std::strlen(c.said));
            EXPECT_EQ(" dB; --resolution HZ sets it)\n", figure.substr(figure.find(' '))) << rest;
            EXPECT_GT(std::stod(figure), 0);
        }
        char given[32];
        std::snprintf(given, sizeof given, "%g", resolution);
        CliResult f = run_mqanalyze_cli({"--resolution", given, c.wav, dir / "fixed.sdif"});
        ASSERT_EQ(0, f.status) << f.err;
        EXPECT_EQ("", f.err);
        EXPECT_TRUE(read_file(dir / "auto.sdif") == read_file(dir / "fixed.sdif"));
    }
}

// A hop of one sample period is the shortest taken: a frame at every
// sample. A shorter one is refused, since the frames would repeat the
// same windows, with nothing written.
TEST(MqanalyzeCli, HopShorterThanASamplePeriodRefused)
{
    TempDir dir;
    std::string wav = write_sound(dir, "in.wav", std::vector<double>(400, 0.1), 8000);
    CliResult r = run_mqanalyze_cli({"--hop", "0.000125", wav, dir / "out.sdif"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(400u, read_frames(dir / "out.sdif").size());
    std::filesystem::remove(dir / "out.sdif");
    for (const char *hop : {"0.0001249", "1e-9"}) {
        r = run_mqanalyze_cli({"--hop", hop, wav, dir / "out.sdif"});
        EXPECT_EQ(2, r.status) << hop;
        char expected[200];
        std::snprintf(expected, sizeof expected,
                      "mqanalyze: %s: a hop of %g s is shorter than one sample period at 8000 Hz (0.000125 s)\n",
                      wav.c_str(), std::stod(hop));
        EXPECT_EQ(expected, r.err);
        EXPECT_FALSE(std::filesystem::exists(dir / "out.sdif")) << hop;
    }
}

// ---------------------------------------------- sounds of unknown length

// The committed FLAC was written through a pipe, so that its STREAMINFO
// gives no length (a total of 0 samples): it is read to its end, and so are
// standard input, from a file or through a pipe, and a named pipe, FLAC
// (which libsndfile reads from a pipe only through the analyser's own
// reader) or WAV. Each gives the analysis of the same samples in a file
// whose length is known. A cut Ogg file is read as far as it decodes.
TEST(MqanalyzeInput, SoundsOfUnknownLengthReadToTheirEnd)
{
    TempDir dir;
    const std::string streamed = SOUNDS + "streamed.flac";
    Bytes flac = read_file(streamed);
    ASSERT_GT(flac.size(), 26u);
    ASSERT_EQ("fLaC", std::string(flac.begin(), flac.begin() + 4));
    // The 36-bit total: the low four bits of byte 21 and bytes 22 to 25.
    EXPECT_EQ(0, flac[21] & 0x0f);
    EXPECT_EQ(0, flac[22] | flac[23] | flac[24] | flac[25]);
    Bytes told = flac;
    const uint32_t total = 4800;
    for (int i = 0; i < 4; i++)
        told[static_cast<size_t>(22 + i)] = static_cast<unsigned char>(total >> (24 - 8 * i));
    write_file(dir / "told.flac", told);
    int rate = 0;
    std::vector<double> samples = read_sound(dir / "told.flac", &rate);
    ASSERT_EQ(total, samples.size());
    std::string wav = write_sound(dir, "same.wav", samples, rate);

    CliResult known = run_mqanalyze_cli({dir / "told.flac", dir / "known.sdif"});
    ASSERT_EQ(0, known.status) << known.err;
    Bytes expected = read_file(dir / "known.sdif");
    ASSERT_EQ(120u, read_frames(dir / "known.sdif").size());
    const std::string summary = known.out.substr(known.out.find(".sdif: ") + 7);
    // The resolution is chosen on the sound's opening, read ahead however
    // the sound comes: the same line, but for the sound's name.
    auto past_name = [](const std::string &line) { return line.substr(line.find(": ", 11) + 2); };
    ASSERT_EQ(0u, known.err.rfind("mqanalyze: " + dir / "told.flac" + ": resolution ", 0)) << known.err;

    mkfifo((dir / "fifo").c_str(), 0600);
    const std::string bin = MQANALYZE_BIN, out = dir / "out.sdif", fifo = dir / "fifo";
    // "$0" is mqanalyze, "$1" the output, "$2" the sound and "$3" the named pipe.
    const std::string redirected = "exec \"$0\" - \"$1\" < \"$2\"";
    const std::string piped = "cat \"$2\" | \"$0\" - \"$1\"";
    const std::string named = "cat \"$2\" > \"$3\" & \"$0\" \"$3\" \"$1\"; s=$?; wait; exit $s";
    const std::string split = "(printf fL; sleep 0.2; tail -c +3 \"$2\") | \"$0\" - \"$1\"";
    struct Case {
        const char *name;
        std::string script;   // empty: mqanalyze on the sound
        std::string sound;
    };
    const Case cases[] = {
        {"a FLAC without its length", "", streamed},
        {"standard input from that FLAC", redirected, streamed},
        {"that FLAC through a pipe", piped, streamed},
        {"a FLAC with its length through a pipe", piped, dir / "told.flac"},
        {"that FLAC through a named pipe", named, streamed},
        {"a FLAC whose first bytes come apart in the pipe", split, streamed},
        {"a WAV through a pipe", piped, wav},
        {"a WAV through a named pipe", named, wav},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(out);
        CliResult r = c.script.empty() ? run_program(bin, {c.sound, out})
                                       : run_program("/bin/sh", {"-c", c.script, bin, out, c.sound, fifo});
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_EQ(past_name(known.err), past_name(r.err));
        EXPECT_EQ("mqanalyze: " + out + ": " + summary, r.out);
        EXPECT_TRUE(expected == read_file(out));
    }

    // An Ogg Vorbis file cut short gives no length either: its frames are
    // those of the samples that decode.
    {
        const int ogg_rate = 8000;
        std::vector<double> tone(3 * ogg_rate);
        uint32_t seed = 1;
        for (size_t n = 0; n < tone.size(); n++) {
            seed = seed * 1103515245u + 12345u;
            tone[n] = 0.3 * std::cos(2 * PI * 440 * static_cast<double>(n) / ogg_rate) +
                      0.1 * (static_cast<double>(seed >> 16) / 32768.0 - 1);
        }
        SF_INFO info = {};
        info.samplerate = ogg_rate;
        info.channels = 1;
        info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        SNDFILE *f = sf_open((dir / "whole.ogg").c_str(), SFM_WRITE, &info);
        ASSERT_NE(nullptr, f);
        sf_write_double(f, tone.data(), static_cast<sf_count_t>(tone.size()));
        sf_close(f);
        Bytes whole = read_file(dir / "whole.ogg");
        write_file(dir / "cut.ogg", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 6 / 10)));
        info = {};
        f = sf_open((dir / "cut.ogg").c_str(), SFM_READ, &info);
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(SF_COUNT_MAX, info.frames);
        std::vector<double> block(1024);
        long long decoded = 0;
        for (sf_count_t got; (got = sf_read_double(f, block.data(), 1024)) > 0;)
            decoded += got;
        sf_close(f);
        ASSERT_GT(decoded, 0);
        CliResult r = run_mqanalyze_cli({dir / "cut.ogg", out});
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_EQ(static_cast<size_t>(decoded / 40), read_frames(out).size());
    }

    // Through a pipe: nothing, three bytes that begin as a FLAC stream
    // does, and a sound shorter than a hop.
    std::filesystem::remove(out);
    write_file(dir / "none.raw", {});
    write_file(dir / "three.raw", {'f', 'L', 'a'});
    std::string short_one = write_sound(dir, "short.wav", std::vector<double>(30, 0.1), 8000);
    const std::pair<std::string, std::string> refusals[] = {
        {dir / "none.raw", "mqanalyze: -: not a sound file libsndfile can read: "},
        {dir / "three.raw", "mqanalyze: -: not a sound file libsndfile can read: "},
        {short_one, "mqanalyze: -: the sound (30 samples at 8000 Hz) is shorter than one hop of 0.005 s\n"},
    };
    for (const auto &refusal : refusals) {
        CliResult r = run_program("/bin/sh", {"-c", piped, bin, out, refusal.first});
        EXPECT_EQ(2, r.status) << refusal.first;
        EXPECT_EQ(0u, r.err.find(refusal.second)) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// Every truncation of a small 16-bit WAV ends with exit 0 and the summary,
// or exit 2 and a message, and an output only on success.
TEST(MqanalyzeCli, EveryTruncationOfASmallWav)
{
    TempDir dir;
    const int rate = 8000;
    std::vector<short> pcm;
    // 240 samples at 8000 Hz last 30 ms, six default hops, so cuts in the data can leave enough
    // sound for a frame or too little.
    for (int n = 0; n < 240; n++)
        pcm.push_back(static_cast<short>(12000 * std::sin(2 * PI * 440 * n / rate)));
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open((dir / "whole.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(nullptr, f);
    sf_write_short(f, pcm.data(), static_cast<sf_count_t>(pcm.size()));
    sf_close(f);
    Bytes whole = read_file(dir / "whole.wav");
    int successes = 0;
    // Runs from the empty file to the whole one, both included.
    for (size_t length = 0; length <= whole.size(); length++) {
        write_file(dir / "cut.wav", Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        // One run per byte means several hundred runs, which is why they stay in process and do
        // not start a program each time.
        CliResult r = run_in_process(run_mqanalyze, "mqanalyze", {"--threads", "2", dir / "cut.wav", dir / "cut.sdif"});
        bool written = std::filesystem::exists(dir / "cut.sdif");
        if (r.status == 0) {
            successes++;
            EXPECT_EQ(0u, r.out.find("mqanalyze: ")) << length;
            EXPECT_TRUE(written) << length;
        } else {
            EXPECT_EQ(2, r.status) << length;
            EXPECT_EQ(0u, r.err.find("mqanalyze: ")) << length;
            EXPECT_EQ('\n', r.err.back()) << length;
            EXPECT_FALSE(written) << length;
        }
        // An output left from one length would make the next refused one look as if it had written
        // something. Removing a file that does not exist is no error here.
        std::filesystem::remove(dir / "cut.sdif");
    }
    // Without this the test would pass even if each length, the whole file included, were refused.
    EXPECT_GT(successes, 0);
}

} // namespace

// The known sounds. Phases are integrated in closed form (the vibrato's
// integral of a sine is a cosine), so the truth carries no numerical drift.
#include "support/test_sounds.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "support/split_mix.h"

namespace {

// Builds sounds as sums of cosines whose frequency, amplitude and phase follow from formulas, and
// measures renderings against them. known_sound fills in the partials, partial_at evaluates one of
// them at a given time, and make_samples adds them up before the noise goes in. The WAV functions
// carry samples to and from disk through libsndfile.
constexpr double PI = 3.14159265358979323846;

// Equal end frequencies make the glide zero, and decay and vibrato keep their zero defaults until
// the caller sets them.
KnownPartial steady(double freq, double amp, double phase)
{
    KnownPartial p;
    p.freq0 = p.freq1 = freq;
    p.amp0 = amp;
    p.phase0 = phase;
    return p;
}

} // namespace

std::vector<std::string> known_sound_names()
{
    return {"harmonics", "glide", "vibrato", "bell", "close", "noisy"};
}

KnownSound known_sound(const std::string &name)
{
    KnownSound s;
    s.name = name;
    if (name == "harmonics") {
        const double amps[] = {0.3, 0.2, 0.15, 0.1, 0.05}, phases[] = {0.3, -1.2, 2.5, 0.9, -2.8};
        for (int h = 0; h < 5; h++)
            s.partials.push_back(steady(220.0 * (h + 1), amps[h], phases[h]));
    } else if (name == "glide") {
        KnownPartial p = steady(300, 0.5, 0.7);
        p.freq1 = 600;
        s.partials.push_back(p);
    } else if (name == "vibrato") {
        const double amps[] = {0.3, 0.2, 0.12, 0.08, 0.05, 0.03};
        for (int h = 0; h < 6; h++) {
            KnownPartial p = steady(200.0 * (h + 1), amps[h], 0.4 * h - 1.0);
            p.vibrato_rate = 6;
            p.vibrato_depth = 0.02;
            s.partials.push_back(p);
        }
    } else if (name == "bell") {
        const double ratios[] = {1.0, 2.76, 5.40, 8.93, 13.34, 18.64, 24.81, 31.87};
        for (int i = 0; i < 8; i++) {
            KnownPartial p = steady(180.0 * ratios[i], 0.25 / (1 + 0.5 * i), 0.5 * i);
            p.decay = 1.0 + 1.2 * i;
            s.partials.push_back(p);
        }
    } else if (name == "close") {
        s.partials.push_back(steady(440, 0.3, 0.2));
        s.partials.push_back(steady(480, 0.2, -1.9));
    } else if (name == "noisy") {
        s.partials.push_back(steady(440, 0.5, 1.1));
        s.noise_rms = 0.5 / std::sqrt(2.0) / 10;   // the tone 20 dB above the noise
    }
    // A name that matches no branch yields the defaults: one second with no partials and no noise,
    // which is silence.
    return s;
}

PartialState partial_at(const KnownSound &sound, size_t index, double t)
{
    const KnownPartial &p = sound.partials[index];
    // Hz per second: the glide sound gives (600 - 300) / 1 = 300, so base is 450 Hz halfway
    // through.
    double glide = (p.freq1 - p.freq0) / sound.duration;
    double base = p.freq0 + glide * t;
    double wobble = p.vibrato_depth * std::sin(2 * PI * p.vibrato_rate * t);
    // The integral of (freq0 + glide t)(1 + depth sin(2 pi r t)), the
    // glide's cross term left out: no sound here both glides and wobbles.
    double cycles = p.freq0 * t + 0.5 * glide * t * t;
    // Without vibrato the rate is 0 and this term would divide by zero. At t = 0 the cosine is 1,
    // so the term vanishes and the phase still starts at phase0.
    if (p.vibrato_rate > 0)
        cycles += p.freq0 * p.vibrato_depth * (1 - std::cos(2 * PI * p.vibrato_rate * t)) / (2 * PI * p.vibrato_rate);
    // Folds the phase to within pi of zero: 4 radians become 4 - 6.283 = -2.283.
    double phase = std::remainder(p.phase0 + 2 * PI * cycles, 2 * PI);
    return {base * (1 + wobble), p.amp0 * std::exp(-p.decay * t), phase};
}

std::vector<double> make_samples(const KnownSound &sound)
{
    size_t count = static_cast<size_t>(std::llround(sound.duration * sound.rate));
    std::vector<double> samples(count, 0.0);
    for (size_t p = 0; p < sound.partials.size(); p++)
        for (size_t n = 0; n < count; n++) {
            PartialState s = partial_at(sound, p, static_cast<double>(n) / sound.rate);
            samples[n] += s.amp * std::cos(s.phase);
        }
    if (sound.noise_rms > 0) {
        Random random{19};
        double scale = sound.noise_rms * std::sqrt(3.0);   // uniform on [-a, a] has rms a / sqrt 3
        for (double &x : samples)
            x += scale * uniform(&random, -1, 1);
    }
    return samples;
}

bool write_wav(const std::string &path, const std::vector<double> &samples, int rate)
{
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    sf_count_t count = static_cast<sf_count_t>(samples.size());
    bool ok = sf_write_double(file, samples.data(), count) == count;
    // The file is closed even after a short write, because sf_close stands first in the test. A
    // failed close makes the result false too.
    return sf_close(file) == 0 && ok;
}

std::vector<double> read_sound(const std::string &path, int *rate)
{
    SF_INFO info = {};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return {};
    std::vector<double> all(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    sf_count_t got = sf_readf_double(file, all.data(), info.frames);
    sf_close(file);
    // Only the frames really read are kept, which may be fewer than info.frames. Samples are
    // interleaved, so in a stereo file the first channel of frame i is all[2 * i].
    std::vector<double> first(static_cast<size_t>(got));
    for (size_t i = 0; i < first.size(); i++)
        first[i] = all[i * static_cast<size_t>(info.channels)];
    *rate = info.samplerate;
    return first;
}

double interior_snr(const std::vector<double> &source, const std::vector<double> &rendering, int rate, double margin)
{
    size_t skip = static_cast<size_t>(margin * rate);
    size_t end = std::min(source.size(), rendering.size());
    double signal = 0, error = 0;
    // Adding skip to n, rather than subtracting it from end, avoids unsigned wrap when the sounds
    // are shorter than the margin; the loop then does not run.
    for (size_t n = skip; n + skip < end; n++) {
        signal += source[n] * source[n];
        double e = source[n] - rendering[n];
        error += e * e;
    }
    // The floor on error avoids a division by zero when the two sounds are identical. An error
    // energy of a hundredth of the signal's gives 20 dB.
    return 10 * std::log10(signal / std::max(error, 1e-300));
}

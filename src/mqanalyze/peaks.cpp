// Peak picking. Local maxima are found on the power spectrum, and only their
// bins and neighbours are turned to decibels; the thresholds are tried on
// the plain estimate first, so the chirp-aware estimate is made only for the
// peaks kept.
#include "mqanalyze/peaks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "mqanalyze/chirp_estimate.h"
#include "mqanalyze/vector_clones.h"
#include "phase/angles.h"

namespace {

struct Candidate {
    long bin;
    double shift;        // of the interpolated peak from the bin, in bins
    SpectralPeak peak;
    bool chirp = false;  // peak is the chirp-aware estimate
};

double decibels(double power)
{
    return 10 * std::log10(std::max(power, 1e-300));
}

// Parabolic interpolation on the dB spectrum about bin: frequency and
// amplitude.
SpectralPeak plain_estimate(const SpectrumPlan *plan, const SpectrumWork *work, long bin, double *shift_out)
{
    const std::vector<double> &power = work->power;
    size_t k = static_cast<size_t>(bin);
    double below = decibels(power[k - 1]), at = decibels(power[k]), above = decibels(power[k + 1]);
    double curve = below - 2 * at + above;
    double shift = curve < 0 ? 0.5 * (below - above) / curve : 0;
    shift = std::max(-0.5, std::min(0.5, shift));
    double level = at - 0.25 * (below - above) * shift;
    SpectralPeak peak;
    peak.freq = (static_cast<double>(bin) + shift) * plan->rate / static_cast<double>(plan->size);
    peak.amp = 2 * std::exp(level * (std::log(10.0) / 20)) / plan->window_sum;
    *shift_out = shift;
    return peak;
}

// The plain estimate's phase: read between the bin and its neighbour on the
// side of the peak, and moved to the frame's centre.
double plain_phase(const SpectrumPlan *plan, const SpectrumWork *work, long bin, double shift, double freq,
                   double offset)
{
    double phase = std::atan2(work->plain[bin][1], work->plain[bin][0]);
    long side = shift >= 0 ? bin + 1 : bin - 1;
    double next = std::atan2(work->plain[side][1], work->plain[side][0]);
    phase += std::abs(shift) * wrap_phase(next - phase);
    return wrap_phase(phase + 2 * PI * freq / plan->rate * offset);
}

// Neighbours whose leakage into a peak's bins is taken out: within three
// main-lobe half-widths, at most this many on each side, no more than
// 60 dB weaker.
constexpr size_t NEIGHBOURS_A_SIDE = 4;
constexpr double NEIGHBOUR_LEVEL = 1e-3;
// One refit with the neighbours' first fits taken out: further refits
// moved no measure of the renderings by more than 0.1 dB.
constexpr int REFITS = 1;
constexpr double REACH_BINS = 32;   // in bins of the window without padding

// The chirp-aware estimates: a first fit of every peak on its own, then
// fits with the strong neighbours' latest fits taken out, and with the
// peak's own mirror at the negative frequency when that is near; a peak
// whose fits fail keeps its plain estimate. The fits of a pass depend on
// the last pass's alone, so their levels are found together.
void estimate_chirps(const SpectrumPlan *plan, const SpectrumWork *work, double offset, std::vector<Candidate> *found)
{
    std::sort(found->begin(), found->end(), [](const Candidate &a, const Candidate &b) { return a.bin < b.bin; });
    size_t count = found->size();
    std::vector<ChirpModel> fits(count), next(count);
    std::vector<bool> fitted(count);
    // The shapes of a pass first, then their levels together.
    std::vector<ChirpShape> shapes;
    std::vector<size_t> shaped;
    std::vector<int> results;
    std::vector<ChirpModel> levelled;
    auto level_shapes = [&](std::vector<ChirpModel> *into) {
        results.resize(shapes.size());
        levelled.resize(shapes.size());
        fit_chirp_levels(plan, shapes.data(), shapes.size(), levelled.data(), results.data());
        for (size_t n = 0; n < shaped.size(); n++)
            if (results[n] == 0)
                (*into)[shaped[n]] = levelled[n];
    };
    for (size_t i = 0; i < count; i++) {
        ChirpShape shape;
        if (fit_chirp_shape(plan, work, (*found)[i].bin, nullptr, 0, &shape) == 0) {
            shapes.push_back(shape);
            shaped.push_back(i);
        }
    }
    level_shapes(&fits);
    for (size_t n = 0; n < shaped.size(); n++)
        fitted[shaped[n]] = results[n] == 0;
    long reach = static_cast<long>(std::ceil(REACH_BINS * static_cast<double>(plan->size) / plan->length));
    std::vector<const ChirpModel *> near;
    std::vector<ChirpModel> mirrors(count);
    std::vector<double> amps(count);
    for (int pass = 0; pass < REFITS; pass++) {
        shapes.clear();
        shaped.clear();
        for (size_t i = 0; i < count; i++) {
            amps[i] = fitted[i] ? std::exp(fits[i].p0.real()) : 0;
            if (fitted[i] && (*found)[i].bin < reach)
                mirrors[i] = mirror_model(plan, &fits[i]);
        }
        for (size_t i = 0; i < count; i++) {
            next[i] = fits[i];
            if (!fitted[i])
                continue;
            long bin = (*found)[i].bin;
            double level = amps[i] * NEIGHBOUR_LEVEL;
            near.clear();
            for (size_t j = i, taken = 0; j-- > 0 && taken < NEIGHBOURS_A_SIDE && bin - (*found)[j].bin <= reach;)
                if (fitted[j] && amps[j] >= level) {
                    near.push_back(&fits[j]);
                    taken++;
                }
            for (size_t j = i + 1, taken = 0;
                 j < count && taken < NEIGHBOURS_A_SIDE && (*found)[j].bin - bin <= reach; j++)
                if (fitted[j] && amps[j] >= level) {
                    near.push_back(&fits[j]);
                    taken++;
                }
            // The mirrors at negative frequencies of the lowest peaks, this
            // one's own among them, lie at the sum of the two bins.
            for (size_t j = 0, taken = 0; j < count && taken < 2 * NEIGHBOURS_A_SIDE && bin + (*found)[j].bin <= reach;
                 j++)
                if (fitted[j] && amps[j] >= level) {
                    near.push_back(&mirrors[j]);
                    taken++;
                }
            ChirpShape shape;
            if (!near.empty() && fit_chirp_shape(plan, work, bin, near.data(), near.size(), &shape) == 0) {
                shapes.push_back(shape);
                shaped.push_back(i);
            }
        }
        level_shapes(&next);
        fits.swap(next);
    }
    for (size_t i = 0; i < count; i++)
        if (fitted[i])
            (*found)[i].chirp = chirp_peak(plan, &fits[i], offset, &(*found)[i].peak) == 0;
}

// Peaks far below the frame's strongest are tried against the noise about
// them: the median power of their block of bins (64 bins of the window
// without padding), above which a peak must stand. The local maxima of a
// noise spectrum lie within about 13 dB of its median (its power is
// exponentially distributed); a partial in the noise stands higher. Noise
// closer to the strongest (a noisy band) keeps its peaks, which render it
// at its level.
constexpr double NOISE_DEPTH = 1e-6;       // power, 60 dB below the strongest bin
constexpr double SALIENCE = 31.6;          // power, 15 dB above the median
constexpr double NOISE_BLOCK_BINS = 64;    // in bins of the window without padding
constexpr size_t SORTLESS_CANDIDATES = 24; // deep candidates in a block up to which its median is not found

// How many of power[0 .. n - 1] times SALIENCE lie above p.
VECTOR_CLONES long count_salient(const double *power, size_t n, double p)
{
    long above = 0;
    for (size_t k = 0; k < n; k++)
        above += p < power[k] * SALIENCE;
    return above;
}

// Drops the candidates at least NOISE_DEPTH below the strongest that stand
// less than SALIENCE above the median power of their block.
void drop_noise_peaks(const SpectrumPlan *plan, const SpectrumWork *work, long first, long last,
                      std::vector<Candidate> *found)
{
    double top = 0;
    for (const Candidate &c : *found)
        top = std::max(top, work->power[static_cast<size_t>(c.bin)]);
    double deep = top * NOISE_DEPTH;
    bool any = false;
    for (const Candidate &c : *found)
        any = any || work->power[static_cast<size_t>(c.bin)] < deep;
    if (!any)
        return;
    long block = std::max(8L, std::lround(NOISE_BLOCK_BINS * static_cast<double>(plan->size) / plan->length));
    // The candidates are in rising bins, so those of a block lie together.
    // A block with few deep candidates is not sorted: since x SALIENCE
    // never falls as x grows, the median m of n values has p < m SALIENCE
    // exactly when at least n - n / 2 of them have p < x SALIENCE.
    const double *power = work->power.data();
    std::vector<double> values;
    std::vector<bool> noise(found->size(), false);
    for (size_t i = 0; i < found->size();) {
        long from = first + ((*found)[i].bin - first) / block * block;
        long to = std::min(last + 1, from + block);
        size_t end = i, deeps = 0;
        while (end < found->size() && (*found)[end].bin < to)
            deeps += power[(*found)[end++].bin] < deep;
        long n = to - from, need = n - n / 2;
        if (deeps > SORTLESS_CANDIDATES) {
            values.assign(power + from, power + to);
            auto middle = values.begin() + n / 2;
            std::nth_element(values.begin(), middle, values.end());
            for (size_t c = i; c < end; c++) {
                double p = power[(*found)[c].bin];
                noise[c] = p < deep && p < *middle * SALIENCE;
            }
        } else if (deeps > 0) {
            for (size_t c = i; c < end; c++) {
                double p = power[(*found)[c].bin];
                if (!(p < deep))
                    continue;
                noise[c] = count_salient(power + from, static_cast<size_t>(n), p) >= need;
            }
        }
        i = end;
    }
    size_t kept = 0;
    for (size_t i = 0; i < found->size(); i++)
        if (!noise[i])
            (*found)[kept++] = (*found)[i];
    found->resize(kept);
}

// flags[i] = 1 where before[i + 1] is a maximum at or above gate, else 0.
VECTOR_CLONES void flag_maxima(const double *__restrict before, std::int64_t *__restrict flags, size_t span, double gate)
{
    for (size_t i = 0; i < span; i++) {
        double p = before[i + 1];
        flags[i] = (p > before[i]) & (p >= before[i + 2]) & (p >= gate) & (p > 0);
    }
}

bool stronger(const Candidate &a, const Candidate &b)
{
    return a.peak.amp != b.peak.amp ? a.peak.amp > b.peak.amp : a.bin < b.bin;
}

} // namespace

double wrap_phase(double phase)
{
    double wrapped = phase;
    if (!(wrapped > -PI && wrapped <= PI)) {
        wrapped = std::remainder(phase, 2 * PI);
        if (wrapped <= -PI)
            wrapped += 2 * PI;
    }
    return wrapped;
}

void pick_peaks(const SpectrumPlan *plan, const SpectrumWork *work, const PeakSettings *settings, double offset,
                std::vector<SpectralPeak> *peaks)
{
    peaks->clear();
    const std::vector<double> &power = work->power;
    double per_hz = static_cast<double>(plan->size) / plan->rate;
    long first = std::max(1L, static_cast<long>(std::floor(settings->min_freq * per_hz)) - 1);
    long last = std::min(plan->bins - 2, static_cast<long>(std::ceil(settings->max_freq * per_hz)) + 1);
    // A bin more than 6 dB below a threshold cannot interpolate above it:
    // the maxima are found first, and only those near enough to the floor
    // and to the strongest are estimated.
    double gate = settings->floor_amp * plan->window_sum / 2;
    gate = gate * gate / 4;
    // A flag a bin, without branches (on a noisy spectrum which bins are
    // maxima cannot be foreseen, and the loop vectorises), then the flags
    // looked at eight at a time and read only where one is set.
    size_t span = static_cast<size_t>(std::max(0L, last - first + 1));
    std::vector<std::int64_t> flags((span + 7) / 8 * 8, 0);
    const double *bin_power = power.data();
    flag_maxima(bin_power + first - 1, flags.data(), span, gate);
    std::vector<long> maxima;
    for (size_t i = 0; i < flags.size(); i += 8) {
        const std::int64_t *f = flags.data() + i;
        if ((f[0] | f[1] | f[2] | f[3] | f[4] | f[5] | f[6] | f[7]) != 0)
            for (size_t j = 0; j < 8; j++)
                if (f[j] != 0)
                    maxima.push_back(first + static_cast<long>(i + j));
    }
    double top = 0;
    for (long k : maxima)
        top = std::max(top, bin_power[k]);
    gate = std::max(gate, top * settings->relative * settings->relative / 4);
    std::vector<Candidate> found;
    for (long k : maxima)
        if (power[static_cast<size_t>(k)] >= gate) {
            Candidate c{k, 0, {}, false};
            c.peak = plain_estimate(plan, work, k, &c.shift);
            found.push_back(c);
        }
    double strongest = 0;
    for (const Candidate &c : found)
        strongest = std::max(strongest, c.peak.amp);
    double bound = std::max(settings->floor_amp, strongest * settings->relative);
    found.erase(std::remove_if(found.begin(), found.end(), [bound](const Candidate &c) { return c.peak.amp < bound; }),
                found.end());
    drop_noise_peaks(plan, work, first, last, &found);
    if (static_cast<long>(found.size()) > settings->max_peaks) {
        std::nth_element(found.begin(), found.begin() + settings->max_peaks, found.end(), stronger);
        found.resize(static_cast<size_t>(settings->max_peaks));
    }
    if (plan->chirp)
        estimate_chirps(plan, work, offset, &found);
    for (Candidate &c : found)
        if (!c.chirp)
            c.peak.phase = plain_phase(plan, work, c.bin, c.shift, c.peak.freq, offset);
    found.erase(std::remove_if(found.begin(), found.end(),
                               [settings](const Candidate &c) {
                                   return !(c.peak.freq >= settings->min_freq && c.peak.freq <= settings->max_freq);
                               }),
                found.end());
    std::sort(found.begin(), found.end(), [](const Candidate &a, const Candidate &b) {
        return a.peak.freq != b.peak.freq ? a.peak.freq < b.peak.freq : a.bin < b.bin;
    });
    // Strictly rising as stored: of two peaks on one single-precision
    // frequency the stronger stays.
    for (const Candidate &c : found) {
        if (!peaks->empty() && static_cast<float>(c.peak.freq) <= static_cast<float>(peaks->back().freq)) {
            if (c.peak.amp > peaks->back().amp)
                peaks->back() = c.peak;
            continue;
        }
        peaks->push_back(c.peak);
    }
}

void analyse_frame(const SpectrumPlan *plan, SpectrumWork *work, const PeakSettings *settings, const double *centre,
                   double offset, std::vector<SpectralPeak> *peaks)
{
    analyse_spectra(plan, work, centre);
    pick_peaks(plan, work, settings, offset, peaks);
}

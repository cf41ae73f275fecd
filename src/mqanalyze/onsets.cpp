// Onsets from the energy envelope in blocks of 1 ms, laid on the sound's own
// sample grid, so that every frame that sees an onset's surroundings finds
// it at the same sample. A block starts an onset where the mean square of
// the 5 ms from it on first rises 13 dB above the mean of the 20 ms before
// it, above the floor; the onset is the first sample of those 5 ms to reach
// a tenth of their largest magnitude and twice the peak level before them.
#include "mqanalyze/onsets.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double RISE = 20;   // power: 13 dB
constexpr double EDGE = 0.1;  // of the largest magnitude in the 5 ms

} // namespace

void make_onset_settings(OnsetSettings *settings, int rate, double hop, double floor_amp)
{
    settings->block = std::max(1L, std::lround(0.001 * rate));
    settings->before = 20;
    settings->after = 5;
    settings->floor_power = floor_amp * floor_amp / 2;
    settings->lead = std::lround(0.5 * hop * rate);
}

long onset_cut(const OnsetSettings *settings, const double *centre, long long centre_index, long half)
{
    long cut = half + 1;
    const long block = settings->block;
    // The blocks whose whole surroundings lie in the frame's samples, by
    // their first sample about the centre.
    long long first_index = centre_index - half;
    long long first_block = first_index >= 0 ? (first_index + block - 1) / block * block : -(-first_index / block * block);
    long start = static_cast<long>(first_block - centre_index);   // -half <= start
    long count = (half + 1 - start) / block;
    if (count < settings->before + settings->after + 2)
        return cut;
    std::vector<double> energy(static_cast<size_t>(count));
    for (long b = 0; b < count; b++) {
        double sum = 0;
        for (long n = start + b * block, end = n + block; n < end; n++)
            sum += centre[n] * centre[n];
        energy[static_cast<size_t>(b)] = sum;
    }
    double before = 0;
    auto rises = [&](long b) {
        double after = 0;
        before = 0;
        for (long j = b - settings->before; j < b; j++)
            before += energy[static_cast<size_t>(j)];
        for (long j = b; j < b + settings->after; j++)
            after += energy[static_cast<size_t>(j)];
        before /= static_cast<double>(settings->before);
        after /= static_cast<double>(settings->after);
        return after > RISE * before && after > settings->floor_power * static_cast<double>(block);
    };
    bool rose = true;   // an onset needs a block before it that does not rise
    for (long b = settings->before; b + settings->after <= count; b++) {
        bool now = rises(b);
        if (now && !rose) {
            long from = start + b * block, to = from + settings->after * block;
            double largest = 0;
            for (long n = from; n < to; n++)
                largest = std::max(largest, std::abs(centre[n]));
            double edge = std::max(EDGE * largest, 2 * std::sqrt(2 * before / static_cast<double>(block)));
            long at = from;
            while (at < to && std::abs(centre[at]) < edge)
                at++;
            if (at > -settings->lead)
                return at;
        }
        rose = now;
    }
    return cut;
}

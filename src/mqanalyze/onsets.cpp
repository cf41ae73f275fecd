// Onsets from the energy envelope in blocks of 1 ms, laid on the sound's own
// sample grid and read beyond the frame's window as far as they need, so
// that every frame finds an onset at the same sample. A block starts an onset where the mean square of
// the 5 ms from it on first rises 15 dB above the mean of the 20 ms before
// it, above the floor; the onset is the first sample of those 5 ms to reach
// a tenth of their largest magnitude and twice the peak level before them.
#include "mqanalyze/onsets.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double RISE = 31.6;   // power: 15 dB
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

long onset_context(const OnsetSettings *settings)
{
    return (settings->before + settings->after + 2) * settings->block + settings->lead;
}

namespace {

long long floor_div(long long a, long long b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

long onset_cut(const OnsetSettings *settings, const double *centre, long long centre_index, long half)
{
    const long block = settings->block;
    // The blocks, by their index on the sound's grid, that may start an
    // onset the frame lies before, and those their surroundings take.
    long long first = floor_div(centre_index - settings->lead - block, block) + 1;
    long long last = floor_div(centre_index + half, block);
    long long from_block = first - settings->before - 1, to_block = last + settings->after;
    auto sample = [&](long long index) { return static_cast<long>(index - centre_index); };
    std::vector<double> energy(static_cast<size_t>(to_block - from_block));
    for (long long b = from_block; b < to_block; b++) {
        double sum = 0;
        for (long n = sample(b * block), end = n + block; n < end; n++)
            sum += centre[n] * centre[n];
        energy[static_cast<size_t>(b - from_block)] = sum;
    }
    double before = 0;
    auto rises = [&](long long b) {
        size_t at = static_cast<size_t>(b - from_block);
        double after = 0;
        before = 0;
        for (size_t j = at - static_cast<size_t>(settings->before); j < at; j++)
            before += energy[j];
        for (size_t j = at; j < at + static_cast<size_t>(settings->after); j++)
            after += energy[j];
        before /= static_cast<double>(settings->before);
        after /= static_cast<double>(settings->after);
        return after > RISE * before && after > settings->floor_power * static_cast<double>(block);
    };
    bool rose = rises(first - 1);   // an onset needs a block before it that does not rise
    for (long long b = first; b <= last; b++) {
        bool now = rises(b);
        if (now && !rose) {
            long from = sample(b * block), to = from + settings->after * block;
            double largest = 0;
            for (long n = from; n < to; n++)
                largest = std::max(largest, std::abs(centre[n]));
            double edge = std::max(EDGE * largest, 2 * std::sqrt(2 * before / static_cast<double>(block)));
            long at = from;
            while (at < to && std::abs(centre[at]) < edge)
                at++;
            if (at > -settings->lead && at <= half)
                return at;
        }
        rose = now;
    }
    return half + 1;
}

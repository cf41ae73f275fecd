// Counting values for their median.
#include "sdiftracks/median_sketch.h"

#include <cmath>

// value rounded to the nearest number of `bits` significant bits.
static double rounded_to_bits(double value, int bits)
{
    if (bits >= 53)
        return value;
    int exponent;
    double fraction = std::frexp(value, &exponent);
    return std::ldexp(std::nearbyint(std::ldexp(fraction, bits)), exponent - bits);
}

void add_to_median(MedianSketch *sketch, double value)
{
    if (!std::isfinite(value) || !(value > 0.0))
        return;
    sketch->counts[rounded_to_bits(value, sketch->bits)]++;
    sketch->total++;
    while (sketch->counts.size() > sketch->most_values && sketch->bits > 8) {
        sketch->bits -= 4;
        std::map<double, int64_t> coarser;
        for (const auto &entry : sketch->counts)
            coarser[rounded_to_bits(entry.first, sketch->bits)] += entry.second;
        sketch->counts.swap(coarser);
    }
}

double sketch_median(const MedianSketch *sketch)
{
    if (sketch->total == 0)
        return 0.0;
    const int64_t low = (sketch->total - 1) / 2, high = sketch->total / 2;
    double low_value = 0.0, high_value = 0.0;
    int64_t seen = 0;
    for (const auto &entry : sketch->counts) {
        if (seen <= low && low < seen + entry.second)
            low_value = entry.first;
        if (seen <= high && high < seen + entry.second) {
            high_value = entry.first;
            break;
        }
        seen += entry.second;
    }
    return low_value == high_value ? low_value : 0.5 * (low_value + high_value);
}

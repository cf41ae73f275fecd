// Counting values for their median.
#include "sdiftracks/median_sketch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

// value rounded to the nearest number of `bits` significant bits.
static double rounded_to_bits(double value, int bits)
{
    if (bits >= 53)
        return value;
    int exponent;
    double fraction = std::frexp(value, &exponent);
    return std::ldexp(std::nearbyint(std::ldexp(fraction, bits)), exponent - bits);
}

// The values counted and their counts, in the table's order.
static std::vector<std::pair<double, int64_t>> counted_values(const MedianSketch *sketch)
{
    std::vector<std::pair<double, int64_t>> entries;
    entries.reserve(sketch->counts.count);
    const IndexTable &t = sketch->counts;
    for (size_t i = 0; i < t.keys.size(); i++) {
        double value;
        std::memcpy(&value, &t.keys[i], 8);
        if (!std::isnan(value))
            entries.push_back({value, t.values[i]});
    }
    return entries;
}

void add_to_median(MedianSketch *sketch, double value)
{
    if (!std::isfinite(value) || !(value > 0.0))
        return;
    sketch->total++;
    if (sketch->last_known && value == sketch->last_value) {
        sketch->counts.values[sketch->last_slot]++;
        return;
    }
    const double key = rounded_to_bits(value, sketch->bits);
    int64_t *count = index_table_find(&sketch->counts, key);
    if (count != nullptr) {
        ++*count;
    } else {
        index_table_put(&sketch->counts, key, 1);
        count = index_table_find(&sketch->counts, key);
    }
    sketch->last_known = true;
    sketch->last_value = value;
    sketch->last_slot = static_cast<size_t>(count - sketch->counts.values.data());
    while (sketch->counts.count > sketch->most_values && sketch->bits > 8) {
        // The counts of the values once rounded, rounded again: the value
        // last counted may now round to another key than its own.
        sketch->last_known = false;
        sketch->bits -= 4;
        std::vector<std::pair<double, int64_t>> entries = counted_values(sketch);
        index_table_clear(&sketch->counts, entries.size());
        for (const auto &entry : entries) {
            const double coarser = rounded_to_bits(entry.first, sketch->bits);
            int64_t *c = index_table_find(&sketch->counts, coarser);
            if (c != nullptr)
                *c += entry.second;
            else
                index_table_put(&sketch->counts, coarser, entry.second);
        }
    }
}

double sketch_median(const MedianSketch *sketch)
{
    if (sketch->total == 0)
        return 0.0;
    std::vector<std::pair<double, int64_t>> entries = counted_values(sketch);
    std::sort(entries.begin(), entries.end());
    const int64_t low = (sketch->total - 1) / 2, high = sketch->total / 2;
    double low_value = 0.0, high_value = 0.0;
    int64_t seen = 0;
    for (const auto &entry : entries) {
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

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

// The same for a positive value: for a normal one, by rounding its
// significand's bits to even in place (a carry into the exponent is the
// power of 2 the rounding reaches).
static inline double positive_rounded_to_bits(double value, int bits)
{
    uint64_t u;
    std::memcpy(&u, &value, 8);
    if (bits >= 53 || (u >> 52) == 0)
        return rounded_to_bits(value, bits);
    const int dropped = 53 - bits;
    const uint64_t half = UINT64_C(1) << (dropped - 1), low = u & ((UINT64_C(1) << dropped) - 1);
    u -= low;
    if (low > half || (low == half && ((u >> dropped) & 1) != 0))
        u += UINT64_C(1) << dropped;
    std::memcpy(&value, &u, 8);
    return value;
}

// The values counted and their counts, in the table's order.
static std::vector<std::pair<double, int64_t>> counted_values(const MedianSketch *sketch)
{
    std::vector<std::pair<double, int64_t>> entries;
    entries.reserve(sketch->counts.count);
    for (const IndexSlot &slot : sketch->counts.slots)
        if (index_slot_used(slot))
            entries.push_back({index_slot_index(slot), slot.value});
    return entries;
}

void add_new_to_median(MedianSketch *sketch, double value)
{
    if (!std::isfinite(value) || !(value > 0.0))
        return;
    sketch->total++;
    const double key = positive_rounded_to_bits(value, sketch->bits);
    IndexSlot *slot = index_table_slot(&sketch->counts, key);
    if (slot != nullptr) {
        slot->value++;
    } else {
        index_table_put(&sketch->counts, key, 1);
        slot = index_table_slot(&sketch->counts, key);
    }
    sketch->last_known = true;
    sketch->last_value = value;
    sketch->last_slot = static_cast<size_t>(slot - sketch->counts.slots.data());
    if (sketch->counts.count <= sketch->most_values || sketch->bits <= 8)
        return;
    // The counts of the values once rounded, rounded again, as often as it
    // takes: the value last counted may now round to another key than its
    // own. Rounding keeps the order of values, so that the values in order
    // merge with their neighbours.
    sketch->last_known = false;
    std::vector<std::pair<double, int64_t>> entries = counted_values(sketch);
    std::sort(entries.begin(), entries.end());
    while (sketch->bits > 8) {
        sketch->bits -= 4;
        size_t kept = 0;
        for (const auto &entry : entries) {
            const double coarser = positive_rounded_to_bits(entry.first, sketch->bits);
            if (kept > 0 && entries[kept - 1].first == coarser) {
                entries[kept - 1].second += entry.second;
            } else {
                entries[kept++] = {coarser, entry.second};
            }
        }
        entries.resize(kept);
        if (entries.size() <= sketch->most_values)
            break;
    }
    // The table fitted to the values left, which every later count looks up.
    index_table_clear(&sketch->counts, entries.size());
    for (const auto &entry : entries)
        index_table_put(&sketch->counts, entry.first, entry.second);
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

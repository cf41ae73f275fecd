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
    // Up when above half, or at half and odd; without a branch, as the bits
    // dropped are as likely above half as below.
    const uint64_t up = static_cast<uint64_t>(low > half) | (static_cast<uint64_t>(low == half) & (u >> dropped));
    u += (up & 1) << dropped;
    std::memcpy(&value, &u, 8);
    return value;
}

// Sorts entries, values of a table and so each its own, by rising value:
// in place, by the values alone.
static void sort_entries(std::vector<std::pair<double, int64_t>> *entries)
{
    std::sort(entries->begin(), entries->end(),
              [](const std::pair<double, int64_t> &x, const std::pair<double, int64_t> &y) { return x.first < y.first; });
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
    sort_entries(&entries);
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

void add_all_to_median(MedianSketch *sketch, const double *values, size_t count)
{
    // A batch at a time: its keys, rounded as the sketch stands, and their
    // slots fetched, then counted; a key is made again when a batch's
    // counting has rounded the sketch further.
    const size_t BATCH = 64;
    double keys[BATCH];
    for (size_t from = 0; from < count; from += BATCH) {
        const size_t n = count - from < BATCH ? count - from : BATCH;
        // Runs of one value, as a grid's steps are, need neither key nor
        // fetch.
        const int bits = sketch->bits;
        const IndexTable &t = sketch->counts;
        double before = sketch->last_known ? sketch->last_value : 0.0;
        for (size_t i = 0; i < n; i++) {
            const double v = values[from + i];
            keys[i] = 0.0;   // none: counted the long way unless the last value counted
            if (v == before)
                continue;
            before = v;
            if (std::isfinite(v) && v > 0.0)
                keys[i] = positive_rounded_to_bits(v, bits);
            if (t.count > 0)
                __builtin_prefetch(&t.slots[index_home_slot(&t, index_key_bits(keys[i]))]);
        }
        for (size_t i = 0; i < n; i++) {
            const double v = values[from + i];
            if (sketch->last_known && v == sketch->last_value) {
                size_t run = 1;
                while (i + run < n && values[from + i + run] == v)
                    run++;
                sketch->total += static_cast<int64_t>(run);
                sketch->counts.slots[sketch->last_slot].value += static_cast<int64_t>(run);
                i += run - 1;
                continue;
            }
            if (sketch->bits != bits || !(keys[i] > 0.0)) {
                add_new_to_median(sketch, v);
                continue;
            }
            IndexSlot *slot = index_table_slot(&sketch->counts, keys[i]);
            if (slot == nullptr) {
                add_new_to_median(sketch, v);
                continue;
            }
            sketch->total++;
            slot->value++;
            sketch->last_known = true;
            sketch->last_value = v;
            sketch->last_slot = static_cast<size_t>(slot - sketch->counts.slots.data());
        }
    }
}

double sketch_median(const MedianSketch *sketch)
{
    if (sketch->total == 0)
        return 0.0;
    std::vector<std::pair<double, int64_t>> entries = counted_values(sketch);
    sort_entries(&entries);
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

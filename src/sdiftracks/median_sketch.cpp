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

static uint64_t key_bits_of(double key)
{
    uint64_t bits;
    std::memcpy(&bits, &key, 8);
    return bits;
}

// Sorts entries, values of a table and so each its own, by rising value:
// by the values alone. The values are above 0, and such doubles order as
// their bits do: a long table is sorted by its bits a byte at a time, from
// the lowest, a byte that every value shares taking no pass.
static void sort_entries(std::vector<std::pair<double, int64_t>> *entries)
{
    const size_t n = entries->size();
    if (n < 1024) {
        std::sort(
            entries->begin(), entries->end(),
            [](const std::pair<double, int64_t> &x, const std::pair<double, int64_t> &y) { return x.first < y.first; });
        return;
    }
    std::vector<std::pair<double, int64_t>> other(n);
    std::pair<double, int64_t> *from = entries->data(), *to = other.data();
    for (int shift = 0; shift < 64; shift += 8) {
        size_t places[256] = {0};
        for (size_t i = 0; i < n; i++)
            places[(key_bits_of(from[i].first) >> shift) & 255]++;
        if (places[(key_bits_of(from[0].first) >> shift) & 255] == n)
            continue;
        size_t at = 0;
        for (size_t &place : places) {
            const size_t here = place;
            place = at;
            at += here;
        }
        for (size_t i = 0; i < n; i++)
            to[places[(key_bits_of(from[i].first) >> shift) & 255]++] = from[i];
        std::swap(from, to);
    }
    if (from != entries->data())
        entries->swap(other);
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

// The counts of the values once rounded, rounded again, as often as it
// takes to bring the table within its bound: the value last counted may
// now round to another key than its own. Rounding keeps the order of
// values, so that the values in order merge with their neighbours.
static void round_coarser(MedianSketch *sketch)
{
    sketch->last_known = false;
    std::vector<std::pair<double, int64_t>> entries = counted_values(sketch);
    std::vector<IndexSlot>().swap(sketch->counts.slots);   // its room given back before the sort takes its own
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
    if (sketch->counts.count > sketch->most_values && sketch->bits > 8)
        round_coarser(sketch);
}

// Counts values in their order as add_to_median would, in the table, until
// the sketch is rounded when until_rounded: a batch at a time, its keys,
// rounded as the sketch stands, and their slots fetched, then counted; a
// key is made again when a batch's counting has rounded the sketch
// further. Gives the values taken: all, or those up to the end of the batch
// that rounded the sketch.
static size_t add_all_by_table(MedianSketch *sketch, const double *values, size_t count, bool until_rounded)
{
    const size_t BATCH = 64;
    double keys[BATCH];
    const int bits_before = sketch->bits;
    for (size_t from = 0; from < count; from += BATCH) {
        if (until_rounded && sketch->bits != bits_before)
            return from;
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
    return count;
}

// The bits of a key rounded to `bits` significant bits shifted down past
// those the rounding leaves 0, which numbers consecutive keys of a binade
// consecutively: one binade's last key and the next's first are neighbours.
static inline uint64_t key_place(uint64_t key_bits, int bits)
{
    return key_bits >> (53 - bits);
}

// The near keys' counts given back to the table, made anew for them all.
static void give_back_near(MedianSketch *sketch)
{
    const int dropped = 53 - sketch->bits;
    std::vector<std::pair<double, int64_t>> others = counted_values(sketch);
    // Room for them all within the three quarters of its slots that the
    // table fills before it grows: no more slots than growing would take.
    index_table_clear(&sketch->counts, (2 * (others.size() + sketch->near_used.size()) + 5) / 3);
    for (const auto &entry : others)
        index_table_put(&sketch->counts, entry.first, entry.second);
    for (uint32_t at : sketch->near_used) {
        const uint64_t key_bits = (sketch->near_first + at) << dropped;
        double key;
        std::memcpy(&key, &key_bits, 8);
        index_table_put(&sketch->counts, key, sketch->near[at]);
        sketch->near[at] = 0;
    }
    sketch->near_used.clear();
    sketch->last_known = false;   // the table's slots may have moved
}

// Counts values in their order as add_to_median would into a rounded
// sketch, until its rounding changes: the keys near the first value
// counted in near, the others in the table. Gives the values taken.
static size_t add_all_to_rounded(MedianSketch *sketch, const double *values, size_t count)
{
    size_t first = 0;
    while (first < count && !(std::isfinite(values[first]) && values[first] > 0.0))
        first++;
    if (first == count)
        return count;   // none counted
    const int bits = sketch->bits, dropped = 53 - bits;
    // The run of keys centred on the first value's, and of normal numbers
    // only, whose rounding leaves the low bits 0.
    const uint64_t centre = key_place(key_bits_of(positive_rounded_to_bits(values[first], bits)), bits);
    const uint64_t least = key_place(UINT64_C(1) << 52, bits);
    sketch->near_first = std::max(centre > NEAR_KEYS / 2 ? centre - NEAR_KEYS / 2 : 0, least);
    if (sketch->near.size() != NEAR_KEYS)
        sketch->near.assign(NEAR_KEYS, 0);
    const uint64_t near_first = sketch->near_first;
    const uint64_t low_bits = (UINT64_C(1) << dropped) - 1;
    // The table's keys in the run move to near, the table made anew of the
    // others.
    std::vector<std::pair<double, int64_t>> others;
    for (const IndexSlot &slot : sketch->counts.slots) {
        if (!index_slot_used(slot))
            continue;
        const uint64_t place = key_place(slot.key, bits) - near_first;
        if ((slot.key & low_bits) == 0 && key_place(slot.key, bits) >= near_first && place < NEAR_KEYS) {
            sketch->near[place] = slot.value;
            sketch->near_used.push_back(static_cast<uint32_t>(place));
        } else {
            others.push_back({index_slot_index(slot), slot.value});
        }
    }
    if (!sketch->near_used.empty()) {
        index_table_clear(&sketch->counts, others.size());
        for (const auto &entry : others)
            index_table_put(&sketch->counts, entry.first, entry.second);
    }
    int64_t *near = sketch->near.data();
    int64_t total = sketch->total;
    size_t taken = count;
    // A normal positive value's bits lie from the least normal number's to
    // infinity's, not counting it: one unsigned comparison. Its key rounds
    // as positive_rounded_to_bits rounds it, by the constants of the bits.
    const uint64_t least_normal = UINT64_C(1) << 52, infinity = UINT64_C(0x7ff0000000000000);
    const uint64_t half = UINT64_C(1) << (dropped - 1);
    for (size_t i = first; i < count; i++) {
        const double v = values[i];
        uint64_t key_bits = key_bits_of(v);
        if (key_bits - least_normal < infinity - least_normal) {
            const uint64_t low = key_bits & low_bits;
            key_bits -= low;
            const uint64_t up =
                static_cast<uint64_t>(low > half) | (static_cast<uint64_t>(low == half) & (key_bits >> dropped));
            key_bits += (up & 1) << dropped;
        } else if (std::isfinite(v) && v > 0.0) {
            key_bits = key_bits_of(positive_rounded_to_bits(v, bits));
        } else {
            continue;
        }
        total++;
        double key;
        std::memcpy(&key, &key_bits, 8);
        // Below the run, the place wraps round to beyond it.
        const uint64_t place = key_place(key_bits, bits) - near_first;
        bool new_key;
        if (place < NEAR_KEYS) {
            new_key = near[place]++ == 0;
            if (new_key)
                sketch->near_used.push_back(static_cast<uint32_t>(place));
        } else {
            IndexSlot *slot = index_table_slot(&sketch->counts, key);
            new_key = slot == nullptr;
            if (new_key)
                index_table_put(&sketch->counts, key, 1);
            else
                slot->value++;
        }
        if (new_key && sketch->counts.count + sketch->near_used.size() > sketch->most_values && bits > 8) {
            taken = i + 1;
            break;
        }
    }
    sketch->total = total;
    give_back_near(sketch);
    if (sketch->counts.count > sketch->most_values && sketch->bits > 8)
        round_coarser(sketch);
    return taken;
}

void add_all_to_median(MedianSketch *sketch, const double *values, size_t count)
{
    // Counting near keys pays for moving the table's keys there and back
    // over a long series only; it stops when the sketch is rounded again.
    size_t from = 0;
    while (from < count) {
        const size_t left = count - from;
        if (sketch->bits < 53 && left >= 4096 && left >= sketch->counts.slots.size() / 4)
            from += add_all_to_rounded(sketch, values + from, left);
        else
            from += add_all_by_table(sketch, values + from, left, left >= 4096);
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

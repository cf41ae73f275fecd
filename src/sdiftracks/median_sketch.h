// The median of a long series of positive values in bounded memory: the
// values are counted by value, exactly while they take few distinct values
// (the steps of an analysis grid do), and rounded to fewer significant bits
// whenever the count table grows past its bound.
#ifndef TRACKWELD_SDIFTRACKS_MEDIAN_SKETCH_H
#define TRACKWELD_SDIFTRACKS_MEDIAN_SKETCH_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdiftracks/index_table.h"

struct MedianSketch {
    IndexTable counts;   // value -> count
    int bits = 53;   // significant bits each value keeps
    int64_t total = 0;
    size_t most_values = 1 << 16;   // bound of the table
    // The value counted last and its slot, while that slot counts it: runs
    // of one value, as a grid's steps are, skip the rounding and the lookup.
    bool last_known = false;
    double last_value = 0.0;
    size_t last_slot = 0;
    // While add_all_to_median counts a rounded sketch, the keys in a run of
    // NEAR_KEYS consecutive keys around the values are counted here by
    // their place in the run, not in the table: near_first is the first
    // one's bits shifted down past the bits rounding leaves 0, near_used
    // the places counted. The counts go back to the table before it returns.
    std::vector<int64_t> near;
    std::vector<uint32_t> near_used;
    uint64_t near_first = 0;
};

// The keys of a rounded sketch counted apart from its table.
const size_t NEAR_KEYS = 1 << 16;

// Counts a value that is not the last one counted, or not counted so.
void add_new_to_median(MedianSketch *sketch, double value);

// Counts a value; values that are not finite and above 0 are left out.
inline void add_to_median(MedianSketch *sketch, double value)
{
    if (sketch->last_known && value == sketch->last_value) {
        sketch->total++;
        sketch->counts.slots[sketch->last_slot].value++;
    } else {
        add_new_to_median(sketch, value);
    }
}

// Counts values in their order, as add_to_median one by one would: their
// lookups are started together, so that they overlap.
void add_all_to_median(MedianSketch *sketch, const double *values, size_t count);

// The median of the values counted (the mean of the two middle ones for an
// even count), 0 when there are none.
double sketch_median(const MedianSketch *sketch);

#endif

// The rows of one output frame: float32 values, sorted by rising frequency,
// without rows the converter could not take.
#ifndef TRACKWELD_SDIFTRACKS_FRAME_ROWS_H
#define TRACKWELD_SDIFTRACKS_FRAME_ROWS_H

#include <cstddef>
#include <cstdint>
#include <vector>

// One row as written: index, frequency, amplitude, phase.
struct OutRow {
    float index;
    float freq;
    float amp;
    float phase;
};

struct RowCounts {
    int64_t rows_read = 0;
    int64_t rows_written = 0;
    int64_t bad_freq = 0;           // non-finite or not above 0 Hz: dropped
    int64_t equal_freq = 0;         // the softer of two rows of one frequency: dropped
    int64_t frames_reordered = 0;   // frames whose rows did not rise in frequency
    int64_t below_freq = 0;         // below --min-freq: dropped
    int64_t below_amp = 0;          // below --min-amp: dropped
};

// The floors below which rows are dropped; none by default.
struct RowFloors {
    bool freq_given = false;
    double freq = 0.0;   // Hz
    bool amp_given = false;
    double amp = 0.0;    // amplitude
};

// Drops the rows of a frequency or amplitude below the floors given.
void drop_rows_below(std::vector<OutRow> *rows, const RowFloors *floors, RowCounts *counts);

// Drops the rows of non-finite or non-positive frequency, sorts the rest by
// rising frequency and, of rows of equal frequency, keeps the loudest (the
// first in file order among equally loud ones). Frequencies are compared
// as written, in float32.
void clean_rows(std::vector<OutRow> *rows, RowCounts *counts);

// True when rows as they stand in a file (count rows of four big-endian
// float32 values) are as clean_rows leaves them: frequencies finite, above
// 0 and rising, and no value NaN, whose bits a conversion may change; and
// none below min_freq, which then needs only the first row's test.
bool rows_need_no_cleaning(const unsigned char *data, size_t count, double min_freq);

#endif

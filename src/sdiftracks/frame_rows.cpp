// Sorting and weeding one frame's rows.
#include "sdiftracks/frame_rows.h"

#include <algorithm>
#include <cmath>

#include "sdif/byte_order.h"

void clean_rows(std::vector<OutRow> *rows, RowCounts *counts)
{
    counts->rows_read += static_cast<int64_t>(rows->size());
    size_t kept = 0;
    bool rising = true;
    for (size_t i = 0; i < rows->size(); i++) {
        const OutRow &row = (*rows)[i];
        if (!std::isfinite(row.freq) || !(row.freq > 0.0f)) {
            counts->bad_freq++;
            continue;
        }
        if (kept > 0 && !((*rows)[kept - 1].freq < row.freq))
            rising = false;
        (*rows)[kept++] = row;
    }
    rows->resize(kept);
    if (!rising) {
        counts->frames_reordered++;
        std::stable_sort(rows->begin(), rows->end(), [](const OutRow &a, const OutRow &b) { return a.freq < b.freq; });
        size_t out = 0;
        for (size_t i = 0; i < rows->size(); i++) {
            const OutRow &row = (*rows)[i];
            if (out > 0 && (*rows)[out - 1].freq == row.freq) {
                counts->equal_freq++;
                if (row.amp > (*rows)[out - 1].amp)
                    (*rows)[out - 1] = row;
                continue;
            }
            (*rows)[out++] = row;
        }
        rows->resize(out);
    }
    counts->rows_written += static_cast<int64_t>(rows->size());
}

void drop_rows_below(std::vector<OutRow> *rows, const RowFloors *floors, RowCounts *counts)
{
    if (!floors->freq_given && !floors->amp_given)
        return;
    size_t kept = 0;
    for (const OutRow &row : *rows) {
        if (floors->freq_given && static_cast<double>(row.freq) < floors->freq) {
            counts->below_freq++;
            continue;
        }
        if (floors->amp_given && static_cast<double>(row.amp) < floors->amp) {
            counts->below_amp++;
            continue;
        }
        (*rows)[kept++] = row;
    }
    rows->resize(kept);
}

bool rows_need_no_cleaning(const unsigned char *data, size_t count)
{
    float previous = 0.0f;
    for (size_t i = 0; i < count; i++, data += 16) {
        const float index = be_float_at(data), freq = be_float_at(data + 4), amp = be_float_at(data + 8),
                    phase = be_float_at(data + 12);
        if (!std::isfinite(freq) || !(freq > previous) || std::isnan(index) || std::isnan(amp) || std::isnan(phase))
            return false;
        previous = freq;
    }
    return true;
}

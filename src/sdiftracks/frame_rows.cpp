// Sorting and weeding one frame's rows.
#include "sdiftracks/frame_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "byte_order/byte_order.h"

static uint32_t freq_bits(const OutRow &row)
{
    uint32_t bits;
    std::memcpy(&bits, &row.freq, 4);
    return bits;
}

// Below this many rows, insertion; from it, radix.
static const size_t FEW_ROWS = 48;

// Sorts rows of finite frequencies above 0 by rising frequency, rows of one
// frequency in the order they came: such floats order as their bits do, and
// a least-significant-digit radix sort keeps the order of equal keys. Its
// passes over a byte that every row shares are left out.
static void sort_by_freq(std::vector<OutRow> *rows)
{
    const size_t n = rows->size();
    if (n < FEW_ROWS) {
        for (size_t i = 1; i < n; i++) {
            const OutRow row = (*rows)[i];
            size_t j = i;
            for (; j > 0 && row.freq < (*rows)[j - 1].freq; j--)
                (*rows)[j] = (*rows)[j - 1];
            (*rows)[j] = row;
        }
        return;
    }
    // Each key holds a row's frequency bits above its position.
    std::vector<uint64_t> keys(2 * n);
    uint64_t *from = keys.data(), *to = keys.data() + n;
    for (size_t i = 0; i < n; i++)
        from[i] = static_cast<uint64_t>(freq_bits((*rows)[i])) << 32 | i;
    size_t start[4][256] = {};
    for (size_t i = 0; i < n; i++)
        for (int d = 0; d < 4; d++)
            start[d][(from[i] >> (32 + 8 * d)) & 0xff]++;
    for (int d = 0; d < 4; d++) {
        const int shift = 32 + 8 * d;
        if (start[d][(from[0] >> shift) & 0xff] == n)
            continue;
        size_t at = 0;
        for (size_t &s : start[d]) {
            const size_t count = s;
            s = at;
            at += count;
        }
        for (size_t i = 0; i < n; i++)
            to[start[d][(from[i] >> shift) & 0xff]++] = from[i];
        std::swap(from, to);
    }
    std::vector<OutRow> sorted(n);
    for (size_t i = 0; i < n; i++)
        sorted[i] = (*rows)[from[i] & 0xffffffff];
    rows->swap(sorted);
}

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
        sort_by_freq(rows);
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
        if (floors->freq_given && row.freq > 0.0f && static_cast<double>(row.freq) < floors->freq) {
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

bool rows_need_no_cleaning(const unsigned char *data, size_t count, double min_freq)
{
    if (count > 0 && !(static_cast<double>(be_float_at(data + 4)) >= min_freq))
        return false;
    // Without a branch per row: a frequency above the one before (itself
    // above 0) and at most the largest float is finite and above 0, and a
    // value equal to itself is no NaN.
    const float largest = std::numeric_limits<float>::max();
    float previous = 0.0f;
    bool clean = true;
    for (size_t i = 0; i < count; i++, data += 16) {
        const float index = be_float_at(data), freq = be_float_at(data + 4), amp = be_float_at(data + 8),
                    phase = be_float_at(data + 12);
        clean &= (freq > previous) & (freq <= largest) & (index == index) & (amp == amp) & (phase == phase);
        previous = freq;
    }
    return clean;
}

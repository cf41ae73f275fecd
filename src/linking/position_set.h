// A set of positions 0 to size - 1 with quick lookup of the first member at
// or after a position: one bit per position, and above that, level by level,
// one bit per word of the level below that has any bit set.
#ifndef TRACKWELD_LINKING_POSITION_SET_H
#define TRACKWELD_LINKING_POSITION_SET_H

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int POSITION_LEVELS_MAX = 6;   // 64^6 positions

struct PositionSet {
    int32_t size = 0;
    int levels = 0;
    std::vector<uint64_t> words;              // every level's words, the bottom level first
    size_t start[POSITION_LEVELS_MAX] = {};   // where each level begins in words
};

// Makes room for size positions, with none of them in the set.
void clear_positions(PositionSet *set, int32_t size);

// Puts every position in the set.
void fill_positions(PositionSet *set);

// The index of the lowest set bit of x, which is not 0.
inline int lowest_bit(uint64_t x)
{
#if defined(__GNUC__)
    return __builtin_ctzll(x);
#else
    static const int de_bruijn_index[64] = {
        0,  1,  48, 2,  57, 49, 28, 3,  61, 58, 50, 42, 38, 29, 17, 4,  62, 55, 59, 36, 53, 51,
        43, 22, 45, 39, 33, 30, 24, 18, 12, 5,  63, 47, 56, 27, 60, 41, 37, 16, 54, 35, 52, 21,
        44, 32, 23, 11, 46, 26, 40, 15, 34, 20, 31, 10, 25, 14, 19, 9,  13, 8,  7,  6};
    return de_bruijn_index[((x & (~x + 1)) * 0x03F79D71B4CB0A89ull) >> 58];
#endif
}

inline void add_position(PositionSet *set, int32_t i)
{
    uint64_t at = static_cast<uint64_t>(i);
    for (int level = 0; level < set->levels; level++) {
        uint64_t &word = set->words[set->start[level] + (at >> 6)];
        bool was_empty = word == 0;
        word |= 1ull << (at & 63);
        if (!was_empty)
            return;
        at >>= 6;
    }
}

inline void remove_position(PositionSet *set, int32_t i)
{
    uint64_t at = static_cast<uint64_t>(i);
    for (int level = 0; level < set->levels; level++) {
        uint64_t &word = set->words[set->start[level] + (at >> 6)];
        word &= ~(1ull << (at & 63));
        if (word != 0)
            return;
        at >>= 6;
    }
}

// The first member at or after i, or size when there is none, when no
// member lies in the rest of i's word.
int32_t next_position_beyond(const PositionSet *set, int32_t i);

// The first member at or after i, or size when there is none.
inline int32_t next_position(const PositionSet *set, int32_t i)
{
    if (i < set->size) {
        uint64_t bits = set->words[static_cast<size_t>(i) >> 6] & (~0ull << (i & 63));
        if (bits != 0)
            return (i & ~63) | lowest_bit(bits);
    }
    return next_position_beyond(set, i);
}

#endif

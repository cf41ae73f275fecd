// The levels of a position set; a level of one word is the top.
#include "linking/position_set.h"

void clear_positions(PositionSet *set, int32_t size)
{
    set->size = size;
    size_t count = static_cast<size_t>(size);
    size_t total = 0;
    int level = 0;
    do {
        count = (count + 63) / 64;
        set->start[level++] = total;
        total += count;
    } while (count > 1 && level < POSITION_LEVELS_MAX);
    set->levels = level;
    set->words.assign(total, 0);
}

void fill_positions(PositionSet *set)
{
    size_t count = static_cast<size_t>(set->size);
    for (int level = 0; level < set->levels; level++) {
        uint64_t *words = set->words.data() + set->start[level];
        size_t full = count / 64;
        for (size_t w = 0; w < full; w++)
            words[w] = ~0ull;
        if (count % 64 != 0)
            words[full] = (1ull << (count % 64)) - 1;
        count = (count + 63) / 64;
    }
}

void complement_positions(PositionSet *set, const PositionSet *other)
{
    size_t count = static_cast<size_t>(set->size);
    size_t full = count / 64;
    const uint64_t *from = other->words.data();
    uint64_t *words = set->words.data();
    for (size_t w = 0; w < full; w++)
        words[w] = ~from[w];
    if (count % 64 != 0)
        words[full] = ~from[full] & ((1ull << (count % 64)) - 1);
    // Each word above has a bit for every word below it that is not empty.
    count = (count + 63) / 64;
    for (int level = 1; level < set->levels; level++) {
        const uint64_t *below = set->words.data() + set->start[level - 1];
        uint64_t *above = set->words.data() + set->start[level];
        for (size_t w = 0; w < (count + 63) / 64; w++)
            above[w] = 0;
        for (size_t w = 0; w < count; w++)
            if (below[w] != 0)
                above[w >> 6] |= 1ull << (w & 63);
        count = (count + 63) / 64;
    }
}

int32_t next_position_beyond(const PositionSet *set, int32_t i)
{
    if (i >= set->size)
        return set->size;
    const uint64_t *words = set->words.data();
    // Climb from the word after i's until a level shows a later word with
    // members; the top level covers every word below it.
    uint64_t at = (static_cast<uint64_t>(i) >> 6) + 1;
    int level = 1;
    for (;; level++) {
        if (level == set->levels)
            return set->size;
        size_t count = set->start[level] - set->start[level - 1];   // words of the level below
        if (at >= count)
            return set->size;
        uint64_t bits = words[set->start[level] + (at >> 6)] & (~0ull << (at & 63));
        if (bits != 0) {
            at = (at & ~63ull) | static_cast<uint64_t>(lowest_bit(bits));
            break;
        }
        at = (at >> 6) + 1;
    }
    // Descend to the lowest member under the word found.
    while (level > 0) {
        level--;
        at = (at << 6) | static_cast<uint64_t>(lowest_bit(words[set->start[level] + at]));
    }
    return static_cast<int32_t>(at);
}

// A hash table from partial indices (finite doubles, 0 and -0 one key) to
// numbers, by open addressing: the lookups every breakpoint makes, without
// an allocation per entry.
#ifndef TRACKWELD_SDIFTRACKS_INDEX_TABLE_H
#define TRACKWELD_SDIFTRACKS_INDEX_TABLE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct IndexSlot {
    uint64_t key;   // the index's bits; a NaN's bits mark a free slot
    int64_t value;
};

struct IndexTable {
    std::vector<IndexSlot> slots;
    size_t count = 0;
    int shift = 64;   // 64 less the log2 of the slots
};

// True when a slot holds an entry.
bool index_slot_used(const IndexSlot &slot);

// The index of a slot in use.
double index_slot_index(const IndexSlot &slot);

// A free slot's key.
const uint64_t FREE_INDEX_SLOT = UINT64_C(0x7ff8deadbeef0001);

// The key of index: its bits, -0 taken as 0.
inline uint64_t index_key_bits(double index)
{
    if (index == 0.0)
        index = 0.0;   // -0 is 0
    uint64_t bits;
    std::memcpy(&bits, &index, 8);
    return bits;
}

// The slot a key's search starts at. Whole numbers differ only in the high
// bits of their doubles, values rounded to a few bits in a narrow range only
// in a few middle ones: a multiplication, its high half folded onto the low,
// and another spread them all.
inline size_t index_home_slot(const IndexTable *t, uint64_t bits)
{
    const uint64_t spread = 0x9e3779b97f4a7c15;
    uint64_t h = bits * spread;
    h ^= h >> 32;
    return static_cast<size_t>((h * spread) >> t->shift);
}

// The slot of index, or nullptr when absent; good until the next put or
// erase. Inline: every breakpoint's value is looked up.
inline IndexSlot *index_table_slot(IndexTable *t, double index)
{
    if (t->count == 0)
        return nullptr;
    const uint64_t bits = index_key_bits(index);
    const size_t mask = t->slots.size() - 1;
    IndexSlot *slots = t->slots.data();
    for (size_t at = index_home_slot(t, bits);; at = (at + 1) & mask) {
        if (slots[at].key == bits)
            return &slots[at];
        if (slots[at].key == FREE_INDEX_SLOT)
            return nullptr;
    }
}

// The value of index, or nullptr when absent; good until the next put or
// erase.
int64_t *index_table_find(IndexTable *t, double index);

// Sets the value of index, adding it when absent.
void index_table_put(IndexTable *t, double index, int64_t value);

// Removes index when present.
void index_table_erase(IndexTable *t, double index);

// Empties the table, its slots fitted to about expected entries.
void index_table_clear(IndexTable *t, size_t expected);

#endif

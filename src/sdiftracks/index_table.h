// A hash table from partial indices (finite doubles, 0 and -0 one key) to
// numbers, by open addressing: the lookups every breakpoint makes, without
// an allocation per entry.
#ifndef TRACKWELD_SDIFTRACKS_INDEX_TABLE_H
#define TRACKWELD_SDIFTRACKS_INDEX_TABLE_H

#include <cstddef>
#include <cstdint>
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

// The slot of index, or nullptr when absent; good until the next put or
// erase.
IndexSlot *index_table_slot(IndexTable *t, double index);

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

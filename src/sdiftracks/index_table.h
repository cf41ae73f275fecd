// A hash table from partial indices (finite doubles, 0 and -0 one key) to
// numbers, by open addressing: the lookups every breakpoint makes, without
// an allocation per entry.
#ifndef TRACKWELD_SDIFTRACKS_INDEX_TABLE_H
#define TRACKWELD_SDIFTRACKS_INDEX_TABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

struct IndexTable {
    std::vector<uint64_t> keys;   // the keys' bits; a NaN's bits mark a free slot
    std::vector<int64_t> values;
    size_t count = 0;
    int shift = 64;   // 64 less the log2 of the slots
};

// The slot of index, or nullptr when absent.
int64_t *index_table_find(IndexTable *t, double index);

// Sets the value of index, adding it when absent.
void index_table_put(IndexTable *t, double index, int64_t value);

// Removes index when present.
void index_table_erase(IndexTable *t, double index);

// Empties the table, its slots fitted to about expected entries.
void index_table_clear(IndexTable *t, size_t expected);

#endif

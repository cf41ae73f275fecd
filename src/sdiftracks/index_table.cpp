// Linear probing with removal by shifting back the entries after the one
// removed, so that no slot is ever a tombstone.
#include "sdiftracks/index_table.h"

#include <cstring>

static const uint64_t FREE_SLOT = UINT64_C(0x7ff8deadbeef0001);

static uint64_t key_bits(double index)
{
    if (index == 0.0)
        index = 0.0;   // -0 is 0
    uint64_t bits;
    std::memcpy(&bits, &index, 8);
    return bits;
}

// Whole numbers differ only in the high bits of their doubles: these are
// folded onto the low ones before the multiplication spreads them.
static size_t home_slot(const IndexTable *t, uint64_t bits)
{
    return static_cast<size_t>(((bits ^ (bits >> 32)) * UINT64_C(0x9e3779b97f4a7c15)) >> t->shift);
}

static void make_slots(IndexTable *t, int log2_slots)
{
    t->shift = 64 - log2_slots;
    t->keys.assign(size_t(1) << log2_slots, FREE_SLOT);
    t->values.assign(size_t(1) << log2_slots, 0);
    t->count = 0;
}

static int log2_slots_for(size_t expected)
{
    int log2 = 4;
    while ((size_t(1) << log2) < 2 * expected)
        log2++;
    return log2;
}

void index_table_clear(IndexTable *t, size_t expected)
{
    make_slots(t, log2_slots_for(expected));
}

int64_t *index_table_find(IndexTable *t, double index)
{
    if (t->count == 0)
        return nullptr;
    const uint64_t bits = key_bits(index);
    const size_t mask = t->keys.size() - 1;
    for (size_t at = home_slot(t, bits);; at = (at + 1) & mask) {
        if (t->keys[at] == bits)
            return &t->values[at];
        if (t->keys[at] == FREE_SLOT)
            return nullptr;
    }
}

static void put_bits(IndexTable *t, uint64_t bits, int64_t value)
{
    const size_t mask = t->keys.size() - 1;
    for (size_t at = home_slot(t, bits);; at = (at + 1) & mask) {
        if (t->keys[at] == bits) {
            t->values[at] = value;
            return;
        }
        if (t->keys[at] == FREE_SLOT) {
            t->keys[at] = bits;
            t->values[at] = value;
            t->count++;
            return;
        }
    }
}

void index_table_put(IndexTable *t, double index, int64_t value)
{
    if (t->keys.empty() || 2 * (t->count + 1) > t->keys.size()) {
        std::vector<uint64_t> keys;
        std::vector<int64_t> values;
        keys.swap(t->keys);
        values.swap(t->values);
        make_slots(t, log2_slots_for(t->count + 1) + 1);
        for (size_t i = 0; i < keys.size(); i++)
            if (keys[i] != FREE_SLOT)
                put_bits(t, keys[i], values[i]);
    }
    put_bits(t, key_bits(index), value);
}

void index_table_erase(IndexTable *t, double index)
{
    if (t->count == 0)
        return;
    const uint64_t bits = key_bits(index);
    const size_t mask = t->keys.size() - 1;
    size_t at = home_slot(t, bits);
    while (t->keys[at] != bits) {
        if (t->keys[at] == FREE_SLOT)
            return;
        at = (at + 1) & mask;
    }
    // Entries after the hole move back into it unless their home lies
    // cyclically after the hole and at or before their own slot.
    size_t hole = at;
    for (size_t next = (hole + 1) & mask; t->keys[next] != FREE_SLOT; next = (next + 1) & mask) {
        const size_t home = home_slot(t, t->keys[next]);
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            t->keys[hole] = t->keys[next];
            t->values[hole] = t->values[next];
            hole = next;
        }
    }
    t->keys[hole] = FREE_SLOT;
    t->count--;
}

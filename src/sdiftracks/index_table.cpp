// Linear probing with removal by shifting back the entries after the one
// removed, so that no slot is ever a tombstone.
#include "sdiftracks/index_table.h"

static void make_slots(IndexTable *t, int log2_slots)
{
    t->shift = 64 - log2_slots;
    t->slots.assign(size_t(1) << log2_slots, IndexSlot{FREE_INDEX_SLOT, 0});
    t->count = 0;
}

static int log2_slots_for(size_t expected)
{
    int log2 = 4;
    while ((size_t(1) << log2) < 2 * expected)
        log2++;
    return log2;
}

bool index_slot_used(const IndexSlot &slot)
{
    return slot.key != FREE_INDEX_SLOT;
}

double index_slot_index(const IndexSlot &slot)
{
    double index;
    std::memcpy(&index, &slot.key, 8);
    return index;
}

void index_table_clear(IndexTable *t, size_t expected)
{
    make_slots(t, log2_slots_for(expected));
}

int64_t *index_table_find(IndexTable *t, double index)
{
    IndexSlot *slot = index_table_slot(t, index);
    return slot != nullptr ? &slot->value : nullptr;
}

static void put_bits(IndexTable *t, uint64_t bits, int64_t value)
{
    const size_t mask = t->slots.size() - 1;
    for (size_t at = index_home_slot(t, bits);; at = (at + 1) & mask) {
        IndexSlot &slot = t->slots[at];
        if (slot.key == bits) {
            slot.value = value;
            return;
        }
        if (slot.key == FREE_INDEX_SLOT) {
            slot = {bits, value};
            t->count++;
            return;
        }
    }
}

void index_table_put(IndexTable *t, double index, int64_t value)
{
    // Grown when three quarters full: the median's table of 2^16 values
    // stays within 2^17 slots.
    if (t->slots.empty() || 4 * (t->count + 1) > 3 * t->slots.size()) {
        std::vector<IndexSlot> slots;
        slots.swap(t->slots);
        make_slots(t, slots.empty() ? 4 : 64 - t->shift + 1);
        for (const IndexSlot &slot : slots)
            if (slot.key != FREE_INDEX_SLOT)
                put_bits(t, slot.key, slot.value);
    }
    put_bits(t, index_key_bits(index), value);
}

void index_table_erase(IndexTable *t, double index)
{
    if (t->count == 0)
        return;
    const uint64_t bits = index_key_bits(index);
    const size_t mask = t->slots.size() - 1;
    size_t at = index_home_slot(t, bits);
    while (t->slots[at].key != bits) {
        if (t->slots[at].key == FREE_INDEX_SLOT)
            return;
        at = (at + 1) & mask;
    }
    // Entries after the hole move back into it unless their home lies
    // cyclically after the hole and at or before their own slot.
    size_t hole = at;
    for (size_t next = (hole + 1) & mask; t->slots[next].key != FREE_INDEX_SLOT; next = (next + 1) & mask) {
        const size_t home = index_home_slot(t, t->slots[next].key);
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            t->slots[hole] = t->slots[next];
            hole = next;
        }
    }
    t->slots[hole].key = FREE_INDEX_SLOT;
    t->count--;
}

// Building the index of a current list and keeping its two sets.
#include "linking/match_index.h"

#include <cmath>

// Runs are cut while the nodes are gathered; the sets come last, since they are sized by the final
// node count. The index keeps pointers to the list's own nodes.
void build_match_index(MatchIndex *index, const FrameList *list)
{
    index->nodes.clear();
    index->freqs.clear();
    index->runs.clear();
    index->matched_at_start = false;
    for (Peak *q = list->next; q != nullptr; q = q->next) {
        // Tested before the NaN check, so a NaN node with a partner sets the flag too, though it
        // gets no position.
        if (q->bmatch != nullptr)
            index->matched_at_start = true;
        if (std::isnan(q->freq))
            continue;
        int32_t at = static_cast<int32_t>(index->nodes.size());
        // Equal frequencies stay in one run: 100, 200, 200, 150 gives [0, 3) and [3, 4).
        if (at == 0 || q->freq < index->freqs.back())
            index->runs.push_back({at, at, at});
        index->nodes.push_back(q);
        index->freqs.push_back(q->freq);
        index->runs.back().end = at + 1;
    }
    if (index->matched_at_start) {
        revive_all(index);
        return;
    }
    int32_t n = static_cast<int32_t>(index->nodes.size());
    clear_positions(&index->held, n);
    clear_positions(&index->free, n);
    fill_positions(&index->free);
    // Entries have no meaning until mark_held sets them.
    index->partner_freqs.resize(index->nodes.size());
}

// Goes by each node's bmatch, so those must be current; run hints are kept.
void revive_all(MatchIndex *index)
{
    int32_t n = static_cast<int32_t>(index->nodes.size());
    clear_positions(&index->held, n);
    clear_positions(&index->free, n);
    index->partner_freqs.resize(index->nodes.size());
    for (int32_t i = 0; i < n; i++) {
        const Peak *partner = index->nodes[i]->bmatch;
        if (partner != nullptr) {
            add_position(&index->held, i);
            index->partner_freqs[i] = partner->freq;
        } else {
            add_position(&index->free, i);
        }
    }
}

void retire(MatchIndex *index, int32_t i)
{
    // The position is now in neither set until revive_all or mark_held puts it back.
    remove_position(&index->held, i);
}

void mark_held(MatchIndex *index, int32_t i, float partner_freq)
{
    remove_position(&index->free, i);
    add_position(&index->held, i);
    index->partner_freqs[i] = partner_freq;
}

void mark_free(MatchIndex *index, int32_t i)
{
    // partner_freqs[i] keeps its old value, which no longer counts.
    remove_position(&index->held, i);
    add_position(&index->free, i);
}

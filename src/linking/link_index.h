// The two lists of a frame step laid out as arrays, built once per step, so
// that matching, deaths, births and link numbering visit the nodes by
// position instead of following the lists from node to node. For matching,
// the current list's nodes of non-NaN frequency are cut into ascending runs,
// with the sets of those still worth visiting and of those without a partner.
// One index serves the whole run and keeps its storage.
#ifndef TRACKWELD_LINKING_LINK_INDEX_H
#define TRACKWELD_LINKING_LINK_INDEX_H

#include <cstdint>
#include <vector>

#include "linking/peak.h"
#include "linking/position_set.h"

// Positions [start, end) of the matching view whose frequencies never fall.
struct MatchRun {
    int32_t start;
    int32_t end;
    int32_t hint;   // where the last scan of this run began
};

// A list's nodes in list order, with their frequencies.
struct ListOrder {
    std::vector<Peak *> nodes;
    std::vector<float> freqs;
};

struct LinkIndex {
    FrameList *previous;
    FrameList *current;
    // The previous list, every node in order. The births of the step are
    // counted by place: births_after[0] after the head, births_after[k + 1]
    // after prev_nodes[k].
    std::vector<Peak *> prev_nodes;
    std::vector<float> prev_freqs;      // their frequencies
    bool prev_unmatched;                // no previous node has a partner yet
    std::vector<int32_t> births_after;
    std::vector<Peak *> births;         // in the order made
    // The current list as indexed, before its deaths: every node in order,
    // and its last node (the head when it has none).
    std::vector<Peak *> cur_nodes;
    std::vector<float> cur_freqs;
    Peak *cur_last;
    // The deaths in the order made, each placed before cur_nodes[at] (at the
    // end for cur_nodes.size()), while all were placed by position.
    std::vector<Peak *> deaths;
    std::vector<int32_t> death_before;
    bool deaths_by_position;
    // The matching view: the current nodes of non-NaN frequency, the indexed
    // list itself unless it holds NaN frequencies.
    Peak *const *nodes;
    const float *freqs;
    int32_t count;
    std::vector<Peak *> finite_nodes;
    std::vector<float> finite_freqs;
    std::vector<Peak *> partners;       // each node's partner, null for none
    std::vector<MatchRun> runs;
    PositionSet live;                   // nodes not retired
    std::vector<uint64_t> free;         // one bit per node without a partner
    std::vector<uint64_t> held_words;   // bit w: word w holds a live node with a partner
    bool matched_at_start;              // some current node had a partner when indexed
    bool sets_exact;                    // free and partners follow every node
};

// Indexes both lists of a frame step. When previous_order is given it holds
// the nodes of previous in list order and their frequencies, which then need
// not be read from the nodes: previous is the current list of the step
// before, unchanged since, so none of its nodes has a forward partner. When
// current_order is given it holds the nodes of current in list order.
void index_lists(LinkIndex *index, FrameList *previous, FrameList *current,
                 ListOrder *previous_order = nullptr,
                 const std::vector<Peak *> *current_order = nullptr);

// The nodes of the current list in order once it has its deaths, with their
// frequencies; false when some death was not placed by position.
bool current_order(const LinkIndex *index, ListOrder *order);

// The nodes of the previous list in order once it has its births.
void previous_order(const LinkIndex *index, std::vector<Peak *> *order);

// Makes every position of the matching view live again.
void revive_all(LinkIndex *index);

// The first position at or after i in the matching view whose node has no
// partner, or the node count.
int32_t next_free(const LinkIndex *index, int32_t i);

inline bool is_free(const LinkIndex *index, int32_t i)
{
    return (index->free[static_cast<size_t>(i) >> 6] >> (i & 63)) & 1;
}

// Brings the bit of i's word in held_words up to date.
inline void note_held_word(LinkIndex *index, int32_t i)
{
    size_t w = static_cast<size_t>(i) >> 6;
    uint64_t bit = 1ull << (w & 63);
    if ((index->live.words[w] & ~index->free[w]) != 0)
        index->held_words[w >> 6] |= bit;
    else
        index->held_words[w >> 6] &= ~bit;
}

// Position i no longer needs visiting; its node has a partner.
inline void retire(LinkIndex *index, int32_t i)
{
    remove_position(&index->live, i);
    note_held_word(index, i);
}

// The node at position i has gained the partner given.
inline void mark_held(LinkIndex *index, int32_t i, Peak *partner)
{
    index->free[static_cast<size_t>(i) >> 6] &= ~(1ull << (i & 63));
    index->partners[i] = partner;
    note_held_word(index, i);
}

// The node at position i has lost its partner.
inline void mark_free(LinkIndex *index, int32_t i)
{
    index->free[static_cast<size_t>(i) >> 6] |= 1ull << (i & 63);
    index->partners[i] = nullptr;
    note_held_word(index, i);
}

// The first live position in [from, limit) whose node has a partner, or limit.
int32_t next_held(const LinkIndex *index, int32_t from, int32_t limit);

#endif

// The two lists of a frame step laid out as arrays, built once per step, so
// that matching, deaths, births and link numbering visit the nodes by
// position instead of following the lists from node to node. For matching,
// the current list is cut into ascending runs, with the sets of the nodes
// still worth visiting and of those without a partner. One index serves the
// whole run (it lives in the run's Linker) and keeps its storage.
#ifndef TRACKWELD_LINKING_LINK_INDEX_H
#define TRACKWELD_LINKING_LINK_INDEX_H

#include <cstdint>
#include <vector>

#include "linking/peak.h"
#include "linking/position_set.h"

// Positions [start, end) of the current list whose frequencies never fall.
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

// The step's two lists in order, with the places of the deaths and births
// made in the step: what the passes after matching, the link numbering and
// the orders kept for the next step read.
struct StepLists {
    FrameList *previous = nullptr;
    FrameList *current = nullptr;
    // The previous list, every node in order. The births of the step are
    // counted by place: births_after[0] after the head, births_after[k + 1]
    // after prev_nodes[k].
    std::vector<Peak *> prev_nodes;
    std::vector<float> prev_freqs;      // their frequencies
    std::vector<int32_t> births_after;
    std::vector<Peak *> births;         // in the order made
    // The current list as indexed, before its deaths: every node in order,
    // its number, and its last node (the head when it has none).
    std::vector<Peak *> cur_nodes;
    std::vector<float> cur_freqs;
    int32_t cur_count = 0;
    Peak *cur_last = nullptr;
    // The deaths in the order made, each placed before cur_nodes[at] (at the
    // end for cur_count), while all were placed by position.
    std::vector<Peak *> deaths;
    std::vector<int32_t> death_before;
    bool deaths_by_position = true;
};

// What matching keeps on the current list, by position: its ascending runs,
// each node's partner, and three sets of positions.
struct MatchState {
    std::vector<MatchRun> runs;
    std::vector<Peak *> partners;   // each node's partner, null for none
    PositionSet live;               // nodes not retired
    PositionSet free;               // nodes without a partner
    PositionSet held_live;          // live nodes with a partner
};

struct LinkIndex {
    StepLists lists;
    MatchState match;
};

// Indexes both lists of a frame step before its matching. None of their
// nodes is matched to the other list yet, and no frequency is NaN (frame
// intake lets none through). When previous_nodes is given it holds the nodes
// of previous in list order and their frequencies, which then need not be
// read from the nodes: previous is the current list of the step before,
// unchanged since. When current_nodes is given it holds the nodes of current
// in list order.
void index_lists(LinkIndex *index, FrameList *previous, FrameList *current,
                 ListOrder *previous_nodes = nullptr,
                 const std::vector<Peak *> *current_nodes = nullptr);

// The nodes of the current list in order once it has its deaths, with their
// frequencies; false when some death was not placed by position.
bool current_order(const LinkIndex *index, ListOrder *order);

// The nodes of the previous list in order once it has its births.
void previous_order(const LinkIndex *index, std::vector<Peak *> *order);

// Makes every position of the current list live again.
void revive_all(LinkIndex *index);

// The first position at or after i in the current list whose node has no
// partner, or the node count.
inline int32_t next_free(const LinkIndex *index, int32_t i)
{
    return next_position(&index->match.free, i);
}

inline bool is_free(const LinkIndex *index, int32_t i)
{
    return has_position(&index->match.free, i);
}

// Position i no longer needs visiting; its node has a partner.
inline void retire(LinkIndex *index, int32_t i)
{
    remove_position(&index->match.live, i);
    remove_position(&index->match.held_live, i);
}

// The node at position i has gained the partner given.
inline void mark_held(LinkIndex *index, int32_t i, Peak *partner)
{
    remove_position(&index->match.free, i);
    index->match.partners[i] = partner;
    if (has_position(&index->match.live, i))
        add_position(&index->match.held_live, i);
}

// The node at position i has lost its partner.
inline void mark_free(LinkIndex *index, int32_t i)
{
    add_position(&index->match.free, i);
    index->match.partners[i] = nullptr;
    remove_position(&index->match.held_live, i);
}

// The first live position in [from, limit) whose node has a partner, or limit.
inline int32_t next_held(const LinkIndex *index, int32_t from, int32_t limit)
{
    if (from >= limit)
        return limit;
    int32_t at = next_position(&index->match.held_live, from);
    return at < limit ? at : limit;
}

#endif

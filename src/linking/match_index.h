// The current list as the matching scan sees it: its nodes of non-NaN
// frequency in list order, cut into ascending runs, and which of them are
// still worth visiting, apart by whether they have a partner. One index
// serves the whole run and keeps its storage.
#ifndef TRACKWELD_LINKING_MATCH_INDEX_H
#define TRACKWELD_LINKING_MATCH_INDEX_H

#include <cstdint>
#include <vector>

#include "linking/peak.h"
#include "linking/position_set.h"

// Positions [start, end) of the index whose frequencies never fall.
struct MatchRun {
    int32_t start;
    int32_t end;
    int32_t hint;   // where the last scan of this run began
};

struct MatchIndex {
    std::vector<Peak *> nodes;
    std::vector<float> freqs;           // freqs[i] is nodes[i]->freq
    std::vector<float> partner_freqs;   // the frequency of a held node's partner
    std::vector<MatchRun> runs;
    PositionSet held;                   // nodes with a partner, not retired
    PositionSet free;                   // nodes without a partner
    bool matched_at_start;              // some node had a partner when indexed
};

// Indexes the nodes of list.
void build_match_index(MatchIndex *index, const FrameList *list);

// Sorts every node into held or free by its partner, undoing retirements.
void revive_all(MatchIndex *index);

// Position i no longer needs visiting; its node has a partner.
void retire(MatchIndex *index, int32_t i);

// The node at position i has gained a partner of frequency partner_freq, or
// lost its partner.
void mark_held(MatchIndex *index, int32_t i, float partner_freq);
void mark_free(MatchIndex *index, int32_t i);

#endif

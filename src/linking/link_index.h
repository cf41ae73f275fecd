// The two lists of a frame step as arrays of their frequencies, with the
// matching's state on them by position: each node's partner, and whether
// both lists ascend, for the scan in one pass. For the scan by runs, when
// they do not, the current list is cut into ascending runs, with the sets of
// the nodes still worth visiting and of those without a partner. One index
// serves the whole run (it lives in the run's Linker) and keeps its storage.
#ifndef TRACKWELD_LINKING_LINK_INDEX_H
#define TRACKWELD_LINKING_LINK_INDEX_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "linking/position_set.h"

// Positions [start, end) of the current list whose frequencies never fall.
struct MatchRun {
    int32_t start;
    int32_t end;
    int32_t hint;    // where the last scan of this run began
    int32_t guard;   // no live node before hint lies above it; start - 1 when none is live
};

// What matching keeps on the current list, by position: its ascending runs,
// each node's partner, the set of the nodes still worth visiting, and one bit
// per node without a partner; and each previous node's partner. Only nodes
// with a partner are retired, so every free node is live.
struct MatchState {
    std::vector<MatchRun> runs;
    std::vector<int32_t> partners;     // each current node's backward match in previous, -1 for none
    std::vector<int32_t> prev_match;   // each previous node's forward match in current, -1 for none
    std::vector<int32_t> prev_above;   // after a scan in one pass: each previous node's first current node above it
    PositionSet live;                  // nodes not retired
    std::vector<uint64_t> free;        // bit i of word i / 64: node i has no partner
};

// The frequencies of the step's two lists, in list order, and the matching
// state on them.
struct LinkIndex {
    const float *prev_freqs = nullptr;
    int32_t prev_count = 0;
    const float *cur_freqs = nullptr;
    int32_t cur_count = 0;
    bool ascending = false;   // both lists ascend: matching runs in one pass
    MatchState match;
};

// Indexes the frequencies of both lists of a frame step before its
// matching, with no node matched yet, and finds whether both ascend, each
// checked unless known to (prev_ascends, cur_ascends). The current list's
// runs and sets are made only when they do not, for the scan by runs. No
// frequency is NaN (frame intake lets none through). The arrays stay the
// lists' own and must outlive the step.
void index_step(LinkIndex *index, const std::vector<float> &prev_freqs, const std::vector<float> &cur_freqs,
                bool prev_ascends, bool cur_ascends);

// The same, with the runs and sets made whatever the lists' order.
void index_lists(LinkIndex *index, const std::vector<float> &prev_freqs, const std::vector<float> &cur_freqs);

// Makes positions count positions, each -1 (no match): every byte of -1
// is 0xff.
inline void set_unmatched(std::vector<int32_t> *positions, size_t count)
{
    positions->resize(count);
    if (count > 0)
        std::memset(positions->data(), 0xff, count * sizeof(int32_t));
}

// Makes every position of the current list live again.
void revive_all(LinkIndex *index);

inline bool is_free(const LinkIndex *index, int32_t i)
{
    return index->match.partners[static_cast<size_t>(i)] < 0;
}

// Position i no longer needs visiting; its node has a partner.
inline void retire(LinkIndex *index, int32_t i)
{
    remove_position(&index->match.live, i);
}

// The node at position i has gained the partner at position partner of the
// previous list.
inline void mark_held(LinkIndex *index, int32_t i, int32_t partner)
{
    index->match.partners[i] = partner;
    index->match.free[static_cast<size_t>(i) >> 6] &= ~(1ull << (i & 63));
}

// The node at position i has lost its partner.
inline void mark_free(LinkIndex *index, int32_t i)
{
    index->match.partners[i] = -1;
    index->match.free[static_cast<size_t>(i) >> 6] |= 1ull << (i & 63);
}

// The first live position in [from, limit) whose node has a partner, or
// limit: word by word over the live set's bottom level without the free bits.
inline int32_t next_held(const LinkIndex *index, int32_t from, int32_t limit)
{
    if (from >= limit)
        return limit;
    const uint64_t *live = index->match.live.words.data();
    const uint64_t *free = index->match.free.data();
    size_t w = static_cast<size_t>(from) >> 6;
    uint64_t bits = live[w] & ~free[w] & (~0ull << (from & 63));
    while (bits == 0) {
        w++;
        if (static_cast<int64_t>(w << 6) >= limit)
            return limit;
        bits = live[w] & ~free[w];
    }
    int32_t at = static_cast<int32_t>((w << 6) | static_cast<size_t>(lowest_bit(bits)));
    return at < limit ? at : limit;
}

#endif

// Births and deaths: zero-amplitude nodes that open and close tracks left
// unmatched between the previous and the current frame, by the rules of
// shared_rules.h (D1 to D3, B1 to B3). The plain passes
// (births_deaths_plain.cpp) walk the lists as the rules read; the fast ones
// (births_deaths.cpp) give the same lists from the step's index.
#ifndef TRACKWELD_LINKING_BIRTHS_DEATHS_H
#define TRACKWELD_LINKING_BIRTHS_DEATHS_H

#include "linking/link_index.h"
#include "linking/peak.h"

// A death in the current list for every unmatched previous node of nonzero
// amplitude, placed after every node of equal or lower frequency.
void add_deaths(FrameList *previous, FrameList *current, double dt);

// A birth in the previous list for every current node without a predecessor.
void add_births(FrameList *previous, FrameList *current, double dt);

// The same on the lists of index, indexed before the matching: deaths after
// the matching, births after the deaths. Births are counted by place in the
// index. The new nodes come from pool when one is given.
void add_deaths_fast(LinkIndex *index, double dt, NodePool *pool = nullptr);
void add_births_fast(LinkIndex *index, double dt, NodePool *pool = nullptr);

#endif

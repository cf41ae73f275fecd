// Births and deaths: zero-amplitude nodes that open and close tracks left
// unmatched between the previous and the current frame, by the rules of
// shared_rules.h (D1 to D3, B1 to B3). The plain passes
// (births_deaths_plain.cpp) walk the node lists as the rules read; the fast
// ones (births_deaths.cpp) give the same lists as the step's arrays.
#ifndef TRACKWELD_LINKING_BIRTHS_DEATHS_H
#define TRACKWELD_LINKING_BIRTHS_DEATHS_H

#include "linking/linker.h"
#include "linking/peak.h"

// A death in the current list for every unmatched previous node of nonzero
// amplitude, placed after every node of equal or lower frequency.
void add_deaths(FrameList *previous, FrameList *current, double dt);

// A birth in the previous list for every current node without a predecessor.
void add_births(FrameList *previous, FrameList *current, double dt);

// The same on the step's arrays, after the fast matching of linker's index:
// the deaths build linker->next_previous (the current list with its deaths)
// with next_back and places.prev_forward; the births then build
// linker->closed (the previous list with its births) with places.prev_final.
void add_deaths_fast(Linker *linker, double dt);
void add_births_fast(Linker *linker, double dt);

#endif

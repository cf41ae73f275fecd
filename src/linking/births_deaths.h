// Births and deaths: zero-amplitude nodes that open and close tracks left
// unmatched between the previous and the current frame.
#ifndef TRACKWELD_LINKING_BIRTHS_DEATHS_H
#define TRACKWELD_LINKING_BIRTHS_DEATHS_H

#include "linking/peak.h"

// A death in the current list for every unmatched previous node of nonzero
// amplitude, placed after every node of equal or lower frequency.
void add_deaths(FrameList *previous, FrameList *current, double dt);

// A birth in the previous list for every current node without a predecessor.
void add_births(FrameList *previous, FrameList *current, double dt);

#endif

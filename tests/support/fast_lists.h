// The fast linking's arrays seen as node lists: a frame step's two lists
// built from its arrays and positions, so that the tests render and compare
// the fast path's state as they do the plain path's lists.
#ifndef TRACKWELD_TESTS_FAST_LISTS_H
#define TRACKWELD_TESTS_FAST_LISTS_H

#include <cstdint>

#include "linking/linker.h"
#include "linking/peak.h"

// The peaks of a node list as arrays.
PeakArrays arrays_of(const FrameList *list);

// A frame step's two lists, from the heap.
struct StepLists {
    FrameList *previous;
    FrameList *current;
};

// Builds previous from prev, each node's forward match at the position
// forward gives in current (-1 for none; forward null for no matches), and
// current from cur, each node's backward match at the position back gives in
// previous (back null: the nodes whose forward matches they are).
StepLists lists_of_step(const PeakArrays &prev, const int32_t *forward, const PeakArrays &cur,
                        const int32_t *back);

// Sets up linker for one frame step from two node lists, the first step of
// a run, and indexes them for the matching.
void start_fast_step(Linker *linker, const FrameList *previous, const FrameList *current);

// The step's lists as they stand after the fast matching, deaths and births,
// and after a whole step (the list two back and the previous list; the
// nodes of the first that continue a node of the list before it have as
// backward match the list's own head, the list before being gone).
StepLists lists_after_matching(const Linker *linker);
StepLists lists_after_deaths(const Linker *linker);
StepLists lists_after_births(const Linker *linker);
StepLists lists_after_step(const Linker *linker);

void free_step_lists(StepLists lists);

#endif

// The fast path's linking state of one run: frames as arrays in list order,
// from the frame taken in to the list two frames back that waits for its
// links, with the step's index and places between them. The plain path
// (the node lists of peak.h) keeps no state of its own.
#ifndef TRACKWELD_LINKING_LINKER_H
#define TRACKWELD_LINKING_LINKER_H

#include <cstdint>
#include <vector>

#include "linking/link_index.h"

// The peaks of one list in list order.
struct PeakArrays {
    std::vector<float> freq;
    std::vector<float> amp;
    std::vector<float> phase;
};

// A list whose forward matches are known: forward[i] is the position of
// node i's forward match in the list after it, -1 for none.
struct ForwardList {
    PeakArrays peaks;
    std::vector<int32_t> forward;
};

// A death or a birth of the step: the node it ends or opens, its frequency
// and phase, and its place. A death ends a previous node and goes before the
// current node at place (the number of current nodes for the end; -1 when
// it was placed by a search of the list). A birth opens a node of the
// current list with its deaths and goes before the previous node at place,
// after the births before it.
struct TrackEnd {
    int32_t node;
    float freq;
    float phase;
    int32_t place;
};

// Where the step's deaths and births go, and the positions they shift.
struct StepPlaces {
    std::vector<TrackEnd> deaths;          // in the order made
    bool deaths_by_position = true;        // every death placed by position
    std::vector<TrackEnd> births;          // in the order made
    // When some death was placed by a search: the current list with its
    // deaths, chained from order_head through order_next. An entry is a
    // current node's position, or the number of current nodes plus d for
    // death d; -1 ends the chain.
    int32_t order_head = -1;
    std::vector<int32_t> order_next;
    // Each previous node's forward match in the current list with its
    // deaths; -1 for none. One more entry, after them, takes the writes
    // made for current nodes without a partner.
    std::vector<int32_t> prev_forward;
    // Each previous node's position in the previous list with its births.
    std::vector<int32_t> prev_final;
    std::vector<int16_t> links;            // the links of the list written
};

struct Linker {
    int32_t steps = 0;        // frame steps linked in the run
    // The list two frames back, final, whose forward matches lie in
    // previous; known from the first step on.
    ForwardList earlier;
    // The previous list: the current list of the step before, with its
    // deaths (frame 0, empty, before the first step).
    PeakArrays previous;
    PeakArrays current;       // the frame taken in, without deaths
    // Lists known to ascend (O1), whose order the step need not check: the
    // frame taken in, when intake read it from one matrix; the previous
    // list, when the step before ran in one pass (its current list ascended,
    // and kept ascending with its deaths, D3).
    bool current_ascends = false;
    bool previous_ascends = false;
    LinkIndex index;          // the step's matching on current
    StepPlaces places;
    // What the step builds: the current list with its deaths, each node's
    // backward match in previous (-1 for none), and the previous list with
    // its births, whose forward matches lie in next_previous. They take the
    // places of previous and earlier when the step ends.
    PeakArrays next_previous;
    std::vector<int32_t> next_back;
    ForwardList closed;
};

#endif

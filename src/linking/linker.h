// The linking state of one run: the path that links its frames, the pool of
// its nodes, the index of the frame step, and the order of the lists the
// last step left, which the next step takes over instead of following the
// lists node by node.
#ifndef TRACKWELD_LINKING_LINKER_H
#define TRACKWELD_LINKING_LINKER_H

#include <vector>

#include "linking/link_index.h"
#include "linking/peak.h"

// The order of the lists of the last frame step: the current list with its
// deaths, the previous list with its births. Between two steps of a run
// nothing changes the lists; a list of the next step is known by its head
// and its first and last nodes. The end of the run forgets them.
struct StepOrders {
    FrameList *current = nullptr;   // null when its order is not known
    ListOrder current_nodes;
    FrameList *previous = nullptr;
    std::vector<Peak *> previous_nodes;
};

struct Linker {
    // The plain path runs the rules as they read, on the lists themselves;
    // the fast path gives the same result from the index. The converter
    // runs the fast path; the tests run both and compare them.
    bool plain = false;
    NodePool pool;   // every node of the run's lists, given back by the writer
    LinkIndex index;
    StepOrders last_step;
};

#endif

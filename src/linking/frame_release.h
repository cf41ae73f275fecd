// The per-frame linking step and the release that follows it: once a list
// is two frames back its links are numbered from the final list after it,
// checked, and the list is handed to the frame writer.
#ifndef TRACKWELD_LINKING_FRAME_RELEASE_H
#define TRACKWELD_LINKING_FRAME_RELEASE_H

#include <cstddef>
#include <cstdio>
#include <vector>

#include "linking/linker.h"
#include "linking/peak.h"
#include "linking/shared_rules.h"
#include "mqfile/frame_writer.h"

// Where released frames go: the MQ file with the run's record buffer and
// byte order, as the MQ frame writer takes them, and the pool the released
// nodes go back to (null when they came from the heap).
struct FrameWriter {
    FILE *out = nullptr;
    unsigned char *buffer = nullptr;   // new_frame_buffer
    int needs_swap = 0;
    NodePool *pool = nullptr;
};


// One frame step on the path linker chooses: matching, deaths, births, then
// the release of the frame two back. Returns the number of frame records
// written (0 or 1). Within a run, previous is the current list of the step
// before, unchanged since (or frame 0); the fast path keeps the order of its
// lists in linker for the next step, and finish_tracks ends the run.
// current_nodes, when given, holds the nodes of current in list order, so
// that the fast path need not follow them one by one.
int link_frame(Linker *linker, FrameList *previous, FrameList *current, double dt, FrameWriter *writer,
               const std::vector<Peak *> *current_nodes = nullptr);

// Writes the frame before previous, if there is one; returns 0 or 1.
int release_frame(FrameList *previous, FrameWriter *writer);

// Closes the run's tracks at the end of input: one more, empty list after
// last receives the deaths of last's open tracks, and the frames still held
// are written. last is frame 0 when no frame was accepted, and then nothing
// is written. Returns the number of frame records written.
int finish_tracks(Linker *linker, FrameList *last, double dt, FrameWriter *writer);

#endif

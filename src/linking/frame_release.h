// The per-frame linking step and the release that follows it, on both
// paths: once a list is two frames back its links are numbered from the
// final list after it, checked, and the list is handed to the frame writer.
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
// byte order, as the MQ frame writer takes them.
struct FrameWriter {
    FILE *out = nullptr;
    unsigned char *buffer = nullptr;   // new_frame_buffer
    int needs_swap = 0;
};


// The plain path's frame step on node lists: matching, deaths, births, then
// the release of the frame two back. Returns the number of frame records
// written (0 or 1).
int link_frame(FrameList *previous, FrameList *current, double dt, FrameWriter *writer);

// Writes the frame before previous, if there is one; returns 0 or 1.
int release_frame(FrameList *previous, FrameWriter *writer);

// Closes the run's tracks at the end of input on the plain path: one more,
// empty list after last receives the deaths of last's open tracks, and the
// frames still held are written. last is frame 0 when no frame was
// accepted, and then nothing is written. Returns the number of frame
// records written.
int finish_tracks(FrameList *last, double dt, FrameWriter *writer);

// The fast path's frame step on linker's arrays, the frame taken in being
// linker->current: matching, deaths, births, then the links and the release
// of the list two back. Returns the number of frame records written (0 or
// 1). The current list is emptied for the next frame.
int link_frame_fast(Linker *linker, double dt, FrameWriter *writer);

// Closes the run's tracks at the end of input on the fast path, as
// finish_tracks does; nothing is written when no frame was linked.
int finish_tracks_fast(Linker *linker, double dt, FrameWriter *writer);

#endif

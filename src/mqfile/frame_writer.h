// MQ frame records: a big-endian 16-bit peak count, then one 14-byte record
// (amp, freq, phase, link) per peak, gathered in one buffer for the run.
#ifndef TRACKWELD_MQFILE_FRAME_WRITER_H
#define TRACKWELD_MQFILE_FRAME_WRITER_H

#include <cstddef>
#include <cstdio>
#include <vector>

#include "linking/peak.h"
#include "mqfile/mq_format.h"

struct FrameWriter {
    FILE *out = nullptr;
    unsigned char *buffer = nullptr;   // room for MQ_MAX_PEAKS records
    int needs_swap = 0;
    NodePool *pool = nullptr;          // the pool the run's nodes go back to, if any
};

// The run's frame buffer, or null when it cannot be allocated.
unsigned char *new_frame_buffer();
void free_frame_buffer(unsigned char *buffer);

// Appends list as one frame record of at most MQ_MAX_PEAKS peaks and frees
// every node of it, head included. count is the number of nodes after the
// head. A failed write ends the run.
void write_mq_frame(FrameWriter *writer, FrameList *list, size_t count);

// The same for a list whose nodes after the head are given in list order; the
// count is the number of nodes given.
void write_mq_frame_in_order(FrameWriter *writer, FrameList *list, const std::vector<Peak *> &nodes);

#endif

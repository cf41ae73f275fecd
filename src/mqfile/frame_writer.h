// MQ frame records: a big-endian 16-bit peak count, then one 14-byte record
// (amp, freq, phase, link) per peak, gathered in one buffer for the run; the
// converter writes them with linking/frame_write.h, mqedit with its own.
#ifndef TRACKWELD_MQFILE_FRAME_WRITER_H
#define TRACKWELD_MQFILE_FRAME_WRITER_H

#include <cstddef>
#include <cstdio>

#include "mqfile/mq_format.h"

// Where frame records go: the MQ file, the run's record buffer and whether
// values are byte-reversed on the way out.
struct MqFrameOutput {
    FILE *out;
    unsigned char *buffer;   // room for MQ_MAX_PEAKS records (new_frame_buffer)
    int needs_swap;
};

// The run's frame buffer, or null when it cannot be allocated.
unsigned char *new_frame_buffer();
void free_frame_buffer(unsigned char *buffer);

// Puts peak into the buffer as the record at position i of the frame being
// gathered, i below MQ_MAX_PEAKS, turned big-endian on the way when the
// host's order is the other one.
void put_mq_peak(const MqFrameOutput &output, size_t i, const MqPeak &peak);

#endif

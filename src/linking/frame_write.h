// The converter's write of one MQ frame record, from the records put in the
// run's buffer (mqfile/frame_writer.h).
#ifndef TRACKWELD_LINKING_FRAME_WRITE_H
#define TRACKWELD_LINKING_FRAME_WRITE_H

#include <cstddef>

#include "mqfile/frame_writer.h"

// Appends the frame of count peaks, of which the first MQ_MAX_PEAKS at most
// have been put and are written (a message on standard output says when
// there are more). A failed write ends the run.
void write_mq_frame(const MqFrameOutput &output, size_t count);

#endif

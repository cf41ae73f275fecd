// The input's records as both passes read them: their bytes taken from the
// file in large blocks with pread, so that a record costs no read and no
// copy of its own, and handed out in place. When the records stop short,
// the reader says where and why, as the streaming MQ reader would.
#ifndef TRACKWELD_MQEDIT_BLOCK_INPUT_H
#define TRACKWELD_MQEDIT_BLOCK_INPUT_H

#include <sys/types.h>

#include <cstdio>
#include <vector>

#include "mqfile/mq_reader.h"

struct BlockInput {
    MqReader reader;                  // the header, and where the records stop
    int fd = -1;
    off_t offset = 0;                 // the file's offset of the byte after the last taken
    std::vector<unsigned char> bytes;
    size_t at = 0, end = 0;           // the bytes not yet handed out
    bool drained = false;             // the file has given all it will
    int read_errno = 0;               // errno of the read that failed
};

// Reads the header from the stream's start, then takes the records from the
// file after it; 0 when the header reads whole, -1 with
// input->reader.header_fault set otherwise. The stream's own position is
// left alone.
int open_block_input(BlockInput *input, FILE *stream);

// The framelen of the next record, -1 when there is none (the reader then
// says why).
long block_framelen(BlockInput *input);

// The peak bytes of the next record, of framelen peaks, or null when the
// record stops short. They stay in place while the next record's framelen
// is taken.
const unsigned char *block_peaks(BlockInput *input, long framelen);

void close_block_input(BlockInput *input);

#endif

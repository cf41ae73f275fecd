// The output's 1TRC frames, each of one float32 matrix of four columns,
// laid out as sdif/sdif_writer.h writes them, gathered in a buffer that
// lasts from frame to frame and written with one call per frame.
#ifndef TRACKWELD_SDIFTRACKS_TRC_OUTPUT_H
#define TRACKWELD_SDIFTRACKS_TRC_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "sdiftracks/frame_rows.h"

struct TrcOutput {
    FILE *stream = nullptr;
    int32_t stream_id = 0;
    std::vector<unsigned char> bytes;   // the frame being written
};

// The bytes of the frame header and the matrix header of a frame at time of
// count rows: TRC_HEADERS_BYTES of them, then 16 a row.
const size_t TRC_HEADERS_BYTES = 40;
void trc_frame_headers(unsigned char *headers, double time, int32_t stream_id, size_t count);

// One frame at time of rows; 0, or -1 when it is not written whole.
int put_trc_rows(TrcOutput *out, double time, const OutRow *rows, size_t count);

// One frame at time of rows as they stand in a file: count rows of four
// big-endian float32 values. 0, or -1 when it is not written whole.
int put_trc_rows_as_read(TrcOutput *out, double time, const unsigned char *data, size_t count);

#endif

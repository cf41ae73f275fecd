// Sequential reader of the SDIF subset the converter needs: the file header
// check, frame headers, matrix headers and 1TRC rows.
#ifndef TRACKWELD_SDIF_SDIF_READER_H
#define TRACKWELD_SDIF_SDIF_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "byte_order/byte_order.h"

struct SdifFrameHeader {
    char signature[4];
    int32_t size;          // bytes of the frame after the size field
    double time_tag;       // seconds
    int32_t stream_id;
    int32_t matrix_count;
};

struct SdifMatrixHeader {
    char signature[4];
    int32_t data_type;     // 4 means 32-bit floats
    int32_t rows;
    int32_t columns;
};

// Opens path and checks its file header; returns the stream at the first
// frame header, or null with the SDIF error code set. A buffer given becomes
// the stream's buffer and must outlive it.
FILE *open_sdif_input(const char *path, char *buffer = nullptr, size_t size = 0);

// 1 when the header is valid and the stream stands at the first frame header,
// 0 with the SDIF error code set otherwise.
int check_file_header(FILE *stream);

// 1 read, 0 end of data, -1 failure part-way through.
int read_frame_header(SdifFrameHeader *header, FILE *stream);

// 1 read, -1 failure.
int read_matrix_header(SdifMatrixHeader *header, FILE *stream);

// 1TRC rows are 16 bytes, four big-endian floats (index, frequency,
// amplitude, phase), whatever the columns a matrix header announces. They are
// read raw in blocks and each value is decoded where it is used.
constexpr int32_t TRACK_ROW_BLOCK = 1024;   // rows a reader's block holds
constexpr size_t TRACK_ROW_BYTES = 16;

enum TrackColumn { TRACK_INDEX = 0, TRACK_FREQUENCY = 1, TRACK_AMPLITUDE = 2, TRACK_PHASE = 3 };

// Reads up to count rows raw into block (count * TRACK_ROW_BYTES bytes);
// returns how many whole rows were read. A row cut short by the end of the
// file is not counted, so a short count means no whole row is left.
int32_t read_track_row_block(FILE *stream, unsigned char *block, int32_t count);

// One value of a raw row, in host order.
inline float track_row_value(const unsigned char *row, TrackColumn column)
{
    return be_float_at(row + 4 * static_cast<int>(column));
}

int same_signature(const char *a, const char *b);

#endif

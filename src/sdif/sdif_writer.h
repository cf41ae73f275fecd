// Writer of SDIF track files in the layout the converter reads: the standard
// file header, then 1TRC frames of float32 rows (index, frequency,
// amplitude, phase), each matrix padded to a multiple of 8 bytes; and frames
// of any other type.
#ifndef TRACKWELD_SDIF_SDIF_WRITER_H
#define TRACKWELD_SDIF_SDIF_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// The 16-byte file header: "SDIF", size 8, format version 3,
// standard types version 1. 0 on success, -1 on a failed write.
int write_sdif_file_header(FILE *out);

// One 1TRC frame at time of the given stream, holding matrix_count 1TRC
// matrices; matrix m holds matrix_rows[m] rows, taken in turn from rows
// (four floats a row, in host order). 0 on success, -1 on a failed write.
int write_trc_frame(FILE *out, double time, int32_t stream_id, const float *rows, const int32_t *matrix_rows,
                    int32_t matrix_count);

// A writer of many 1TRC frames of one matrix each, its frame buffer kept
// from frame to frame so that a frame costs one store per value and one
// write.
struct TrcFrameOut {
    FILE *stream = nullptr;
    int32_t stream_id = 0;
    std::vector<unsigned char> bytes;   // the frame being written
};

// The frame header and the matrix header of a one-matrix 1TRC frame at time
// of count rows: TRC_HEADERS_BYTES of them, then 16 a row (never padded).
const size_t TRC_HEADERS_BYTES = 40;
void store_trc_headers(unsigned char *headers, double time, int32_t stream_id, size_t count);

// One frame at time of count rows, each four float32 values in host order,
// 16 bytes a row from rows. 0, or -1 when it is not written whole.
int put_trc_rows(TrcFrameOut *out, double time, const void *rows, size_t count);

// One frame at time of rows as they stand in a file: count rows of four
// big-endian float32 values. 0, or -1 when it is not written whole.
int put_trc_rows_as_read(TrcFrameOut *out, double time, const unsigned char *data, size_t count);

// Frames of any type: each matrix of any signature and data type, its values
// in host order (elements of 1, 2, 4 or 8 bytes, as the data type's low byte
// says; text and bytes as they stand), padded to a multiple of 8 bytes.
struct SdifMatrixOut {
    const char *signature;   // 4 characters
    int32_t data_type;       // 0x0004 float32, 0x0008 float64, 0x0301 text, ...
    int32_t rows;
    int32_t columns;
    const void *data;        // rows x columns elements, row by row
};

// One frame of signature at time of the given stream holding matrix_count
// matrices. 0 on success, -1 on a failed write or an element size other than
// 1, 2, 4 or 8.
int write_sdif_frame(FILE *out, const char *signature, double time, int32_t stream_id,
                     const SdifMatrixOut *matrices, int32_t matrix_count);

#endif

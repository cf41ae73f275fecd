// Writer of SDIF track files in the layout the converter reads: the standard
// file header, then 1TRC frames of float32 rows (index, frequency,
// amplitude, phase), each matrix padded to a multiple of 8 bytes.
#ifndef TRACKWELD_SDIF_SDIF_WRITER_H
#define TRACKWELD_SDIF_SDIF_WRITER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The 16-byte file header: "SDIF", size 8, specification version 3,
// standard types version 1. 0 on success, -1 on a failed write.
int write_sdif_file_header(FILE *out);

// One 1TRC frame at time of the given stream, holding matrix_count 1TRC
// matrices; matrix m holds matrix_rows[m] rows, taken in turn from rows
// (four floats a row, in host order). 0 on success, -1 on a failed write.
int write_trc_frame(FILE *out, double time, int32_t stream_id, const float *rows, const int32_t *matrix_rows,
                    int32_t matrix_count);

#endif

// Sequential reader of the SDIF subset the converter needs: the file header
// check, frame headers, matrix headers and 1TRC rows.
#ifndef TRACKWELD_SDIF_SDIF_READER_H
#define TRACKWELD_SDIF_SDIF_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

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

// Reads one 16-byte row; 0 read, -1 failure (destinations unchanged).
int read_track_row(FILE *stream, float *index, float *frequency, float *amplitude, float *phase);

// Reads up to count rows, each four floats (index, frequency, amplitude,
// phase), into rows; returns how many whole rows were read, stopping at the
// first that is cut short.
int32_t read_track_rows(FILE *stream, float *rows, int32_t count);

int same_signature(const char *a, const char *b);

#endif

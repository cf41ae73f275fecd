// The analysis header that opens every MQ file and every head file: ten
// NUL-terminated strings, then ten big-endian 4-byte values.
#ifndef TRACKWELD_MQFILE_ANALYSIS_HEADER_H
#define TRACKWELD_MQFILE_ANALYSIS_HEADER_H

#include <cstdint>
#include <cstdio>

constexpr int HEADER_STRINGS = 10;
constexpr int HEADER_VALUES = 10;
constexpr int HEAD_STRING_MAX = 80; // bytes, NUL included, in a head file

// 0-based slots of the named values (value n is slot n - 1).
enum HeaderValue {
    HV_VALUE1 = 0,
    HV_SRATE = 1,
    HV_DURATION = 2,
    HV_MAXAMP = 3,
    HV_FA = 4,
    HV_FRAME_PERIOD = 5,
    HV_FFTLEN = 6,
    HV_VALUE8 = 7,
    HV_VALUE9 = 8,
    HV_NFRAMES = 9
};

struct AnalysisHeader {
    char *strings[HEADER_STRINGS];                 // heap buffers read from the head file
    unsigned char values[HEADER_VALUES][4];        // host byte order
};

float header_float(const AnalysisHeader *header, int slot);
int32_t header_int(const AnalysisHeader *header, int slot);
void set_header_float(AnalysisHeader *header, int slot, float value);
void set_header_int(AnalysisHeader *header, int slot, int32_t value);

// Reads one NUL-terminated string of at most HEAD_STRING_MAX bytes; returns
// the bytes it occupied and a new heap copy in *text, or -1.
int read_head_string(FILE *stream, char **text);

// 0 on success, -1 on failure; values are left in host order.
int read_analysis_header(FILE *stream, AnalysisHeader *header);

// Writes the header at the stream's position; 0 on success, -1 on failure.
// The header in memory is unchanged afterwards.
int write_analysis_header(FILE *stream, AnalysisHeader *header);

// Frees the string buffers the header owns and clears their slots.
void free_header_strings(AnalysisHeader *header);

#endif

// Builders for the bytes of SDIF files and head files used as test fixtures,
// and helpers to write them to temporary files.
#ifndef TRACKWELD_TESTS_FIXTURE_BUILDER_H
#define TRACKWELD_TESTS_FIXTURE_BUILDER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

void put_be16(Bytes &out, int16_t value);
void put_be32(Bytes &out, int32_t value);
void put_be_float(Bytes &out, float value);
void put_be_double(Bytes &out, double value);
void put_text(Bytes &out, const std::string &text);   // the characters, no NUL

int16_t get_be16(const Bytes &in, size_t at);
int32_t get_be32(const Bytes &in, size_t at);
float get_be_float(const Bytes &in, size_t at);

struct Row {
    float freq;
    float amp;
    float phase;
};

// SDIF file built frame by frame. Frame sizes are computed from the content
// unless given.
struct SdifBuilder {
    static constexpr size_t NO_FRAME = static_cast<size_t>(-1);
    Bytes bytes;
    size_t open_size_at = NO_FRAME;   // size field of a frame still open
};

SdifBuilder sdif_file(int32_t header_size = 8, int32_t spec_version = 3, int32_t types_version = 1);
// Starts a frame; its matrices follow with add_matrix. size < 0 means "fill
// in from the content" when the next frame starts or the file is taken.
void begin_frame(SdifBuilder &b, double time, int32_t stream_id = 0, int32_t matrix_count = 1,
                 const char *signature = "1TRC", int32_t size = -1);
void add_matrix(SdifBuilder &b, const std::vector<Row> &rows, int32_t data_type = 4,
                const char *signature = "1TRC");
// A frame of one 1TRC matrix holding rows.
void add_frame(SdifBuilder &b, double time, const std::vector<Row> &rows, int32_t stream_id = 0);
Bytes sdif_bytes(SdifBuilder &b);

// A head file: ten strings (the last one replaced by the run) and ten
// big-endian values, given as raw 32-bit patterns.
struct HeadFile {
    std::vector<std::string> strings;
    uint32_t values[10];
};
HeadFile default_head();
Bytes head_bytes(const HeadFile &head);
uint32_t float_bits(float value);

// Length of the MQ header the converter writes for head: the head's first
// nine strings, the 26-byte calendar text, and 40 bytes of values.
size_t mq_header_length(const HeadFile &head);

// The strings of the MQ header the converter writes for head with
// SOURCE_DATE_EPOCH=0: the head's first nine, then the calendar text of 0.
Bytes mq_header_strings(const HeadFile &head);

// A fresh temporary directory for one test, and file helpers.
std::string make_temp_dir();
void write_file(const std::string &path, const Bytes &bytes);
Bytes read_file(const std::string &path);
// A temporary stream holding bytes, positioned at its start.
FILE *stream_of(const Bytes &bytes);
// Everything written to stream f, read back from its start (f is left at
// its end).
Bytes stream_bytes(FILE *f);

#endif

// libFuzzer target over the SDIF reader, driven the way the converter's frame
// intake drives it: frames of one stream, the frames of other streams passed
// over by their size, each matrix's rows read in blocks. Every value read is
// checked against the input's own bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sdif/sdif_reader.h"

// The fuzzer's bytes and a memory-backed stream over a copy of them.
struct SdifInput {
    const uint8_t *data;
    size_t size;
    FILE *stream;
};

// Rows per read_track_rows call, as in frame intake.
const int32_t ROW_BLOCK = 256;

static void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "reader broke its contract: %s\n", what);
        std::abort();
    }
}

static size_t position(const SdifInput *in)
{
    long at = std::ftell(in->stream);
    require(at >= 0, "the stream has no position");
    return static_cast<size_t>(at);
}

static uint32_t be32_at(const SdifInput *in, size_t at)
{
    const uint8_t *p = in->data + at;
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

static uint32_t bits_of(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

static void check_frame_header(const SdifInput *in, const SdifFrameHeader *frame, size_t at)
{
    require(position(in) == at + 24, "a frame header did not take 24 bytes");
    require(std::memcmp(frame->signature, in->data + at, 4) == 0, "frame signature");
    require(static_cast<uint32_t>(frame->size) == be32_at(in, at + 4), "frame size");
    uint64_t time_bits = (uint64_t{be32_at(in, at + 8)} << 32) | be32_at(in, at + 12);
    uint64_t read_bits;
    std::memcpy(&read_bits, &frame->time_tag, 8);
    require(read_bits == time_bits, "frame time");
    require(static_cast<uint32_t>(frame->stream_id) == be32_at(in, at + 16), "stream ID");
    require(static_cast<uint32_t>(frame->matrix_count) == be32_at(in, at + 20), "matrix count");
}

static void check_matrix_header(const SdifInput *in, const SdifMatrixHeader *matrix, size_t at)
{
    require(position(in) == at + 16, "a matrix header did not take 16 bytes");
    require(std::memcmp(matrix->signature, in->data + at, 4) == 0, "matrix signature");
    require(static_cast<uint32_t>(matrix->data_type) == be32_at(in, at + 4), "data type");
    require(static_cast<uint32_t>(matrix->rows) == be32_at(in, at + 8), "row count");
    require(static_cast<uint32_t>(matrix->columns) == be32_at(in, at + 12), "column count");
}

// Reads one block of want rows; returns how many whole rows it gave. The
// rows given hold the input's bytes, the block past them and the row cut
// short is untouched, and a short block means the input has no whole row
// left.
static int32_t read_block(const SdifInput *in, float (*block)[4], int32_t want)
{
    const float untouched = -1234.5f;
    for (int32_t k = 0; k < ROW_BLOCK; k++)
        for (int c = 0; c < 4; c++)
            block[k][c] = untouched;
    size_t at = position(in);
    int32_t got = read_track_rows(in->stream, &block[0][0], want);
    require(got >= 0 && got <= want, "read_track_rows gave a row count outside 0 to the count asked");
    for (int32_t k = 0; k < got; k++)
        for (int c = 0; c < 4; c++)
            require(bits_of(block[k][c]) == be32_at(in, at + 16 * static_cast<size_t>(k) + 4 * c),
                    "a row value is not the input's bytes");
    for (int32_t k = got + 1; k < ROW_BLOCK; k++)
        for (int c = 0; c < 4; c++)
            require(bits_of(block[k][c]) == bits_of(untouched), "a row past those read was changed");
    if (got < want)
        require(in->size - at < 16 * static_cast<size_t>(got + 1), "a block stopped short of a whole row");
    else
        require(position(in) == at + 16 * static_cast<size_t>(got), "whole rows did not take 16 bytes each");
    return got;
}

// One matrix of the current frame; false where the converter would stop.
static bool read_matrix(const SdifInput *in)
{
    SdifMatrixHeader matrix;
    size_t at = position(in);
    if (read_matrix_header(&matrix, in->stream) < 1) {
        require(in->size - at < 16, "a matrix header failed with 16 bytes left");
        return false;
    }
    check_matrix_header(in, &matrix, at);
    if (matrix.data_type != 4)
        return false;
    float block[ROW_BLOCK][4];
    int32_t r = 0;
    while (r < matrix.rows) {
        int32_t want = matrix.rows - r < ROW_BLOCK ? matrix.rows - r : ROW_BLOCK;
        int32_t got = read_block(in, block, want);
        r += got;
        if (got < want)
            return false;
    }
    return true;
}

// Frames to the end of the data or to the first that the converter refuses.
static void read_frames(const SdifInput *in)
{
    int32_t run_stream_id = -1;
    SdifFrameHeader frame;
    size_t at = position(in);
    int got;
    while ((got = read_frame_header(&frame, in->stream)) == 1) {
        check_frame_header(in, &frame, at);
        if (!same_signature(frame.signature, "1TRC"))
            return;
        if (run_stream_id == -1) {
            run_stream_id = frame.stream_id;
        } else if (frame.stream_id != run_stream_id) {
            if (frame.size < 16 || std::fseek(in->stream, static_cast<long>(frame.size) - 16, SEEK_CUR) != 0)
                return;
            at = position(in);
            continue;
        }
        for (int32_t m = 0; m < frame.matrix_count; m++)
            if (!read_matrix(in))
                return;
        at = position(in);
    }
    // A file may end with up to 3 stray bytes after its last frame.
    if (got == 0)
        require(in->size - at < 4, "end of data reported before the end of the input");
    else
        require(in->size - at < 24, "a frame header failed with 24 bytes left");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fmemopen refuses a size of 0 on some C libraries: an empty input is
    // left to the unit tests.
    if (size == 0)
        return 0;
    std::vector<unsigned char> copy(data, data + size);
    SdifInput in = {data, size, fmemopen(copy.data(), size, "rb")};
    require(in.stream != nullptr, "no memory stream for the input");
    if (check_file_header(in.stream))
        read_frames(&in);
    std::fclose(in.stream);
    return 0;
}

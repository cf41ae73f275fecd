// libFuzzer target over the SDIF reader, driven the way the converter's frame
// intake drives it: frames of one stream, the frames of other streams passed
// over by their size, each matrix's rows read raw in blocks. Every header and
// row read is checked against the input's own bytes. The frames read whole
// are then linked as the converter links them, on the plain or the fast path
// as the input's last bit says, and, where the plain path is quick enough, on
// the other path too: both must write the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "linking/frame_release.h"
#include "linking/linker.h"
#include "linking/peak.h"
#include "mqfile/frame_writer.h"
#include "byte_order/byte_order.h"
#include "sdif/sdif_reader.h"

// The fuzzer's bytes and a memory-backed stream over a copy of them.
struct SdifInput {
    const uint8_t *data;
    size_t size;
    FILE *stream;
};

// One frame as intake accepts it: its time step and the peaks (amp, freq,
// phase) of its rows that rise within their matrix.
struct FuzzFrame {
    double dt;
    std::vector<float> peaks;
};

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

static float float_at(const SdifInput *in, size_t at)
{
    uint32_t bits = be32_at(in, at);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Reads one block of want rows as the converter does; returns how many whole
// rows it gave. The rows are the input's bytes, and a short block means the
// input has no whole row left.
static int32_t read_block(const SdifInput *in, unsigned char *block, int32_t want)
{
    size_t at = position(in);
    size_t asked = static_cast<size_t>(want) * TRACK_ROW_BYTES;
    int32_t got = read_track_row_block(in->stream, block, want);
    size_t left = in->size - at;
    size_t bytes = asked < left ? asked : left;
    require(static_cast<size_t>(got) == bytes / TRACK_ROW_BYTES, "a block gave other than the whole rows left");
    require(std::memcmp(block, in->data + at, static_cast<size_t>(got) * TRACK_ROW_BYTES) == 0,
            "a block gave other bytes than the input's");
    require(position(in) == at + bytes, "a block moved the stream elsewhere");
    for (int32_t k = 0; k < got; k++) {
        const unsigned char *row = block + static_cast<size_t>(k) * TRACK_ROW_BYTES;
        float freq = track_row_value(row, TRACK_FREQUENCY);
        uint32_t bits;
        std::memcpy(&bits, &freq, 4);
        require(bits == be32_at(in, at + TRACK_ROW_BYTES * static_cast<size_t>(k) + 4),
                "a row's frequency decoded to other bits");
    }
    return got;
}

// One matrix of the current frame, its rising rows taken into frame; false
// where the converter would stop.
static bool read_matrix(const SdifInput *in, FuzzFrame *frame)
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
    std::vector<unsigned char> block(TRACK_ROW_BLOCK * TRACK_ROW_BYTES);
    float last_freq = 0.0f;
    int32_t r = 0;
    while (r < matrix.rows) {
        int32_t want = matrix.rows - r < TRACK_ROW_BLOCK ? matrix.rows - r : TRACK_ROW_BLOCK;
        size_t block_at = position(in);
        int32_t got = read_block(in, block.data(), want);
        for (int32_t k = 0; k < got; k++, r++) {
            size_t row = block_at + static_cast<size_t>(k) * TRACK_ROW_BYTES;
            float freq = float_at(in, row + 4);
            if (!(freq > last_freq))
                continue;
            last_freq = freq;
            frame->peaks.insert(frame->peaks.end(), {float_at(in, row + 8), freq, float_at(in, row + 12)});
        }
        if (got < want)
            return false;
    }
    return true;
}

// Frames to the end of the data or to the first that the converter refuses;
// those read whole are kept.
static void read_frames(const SdifInput *in, std::vector<FuzzFrame> *frames)
{
    int32_t run_stream_id = -1;
    double prev_time = 0.0;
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
        FuzzFrame taken = {frame.time_tag - prev_time, {}};
        prev_time = frame.time_tag;
        for (int32_t m = 0; m < frame.matrix_count; m++)
            if (!read_matrix(in, &taken))
                return;
        frames->push_back(taken);
        at = position(in);
    }
    // A file may end with up to 3 stray bytes after its last frame.
    if (got == 0)
        require(in->size - at < 4, "end of data reported before the end of the input");
    else
        require(in->size - at < 24, "a frame header failed with 24 bytes left");
}

// Links the frames on one path; the bytes written.
static std::vector<unsigned char> link_frames(const std::vector<FuzzFrame> &frames, bool plain)
{
    char *bytes = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&bytes, &length);
    require(out != nullptr, "no memory stream for the frames");
    FrameWriter writer = {out, new_frame_buffer(), 1};
    double dt = 0.0;
    if (plain) {
        FrameList *prev = new_frame_list(nullptr);
        for (const FuzzFrame &f : frames) {
            FrameList *cur = new_frame_list(prev);
            Peak *last = cur;
            for (size_t i = 0; i + 2 < f.peaks.size(); i += 3)
                last = append_peak(last, f.peaks[i], f.peaks[i + 1], f.peaks[i + 2]);
            dt = f.dt;
            link_frame(prev, cur, dt, &writer);
            prev = cur;
        }
        if (finish_tracks(prev, dt, &writer) == 0)
            free_frame_list(prev);
    } else {
        Linker linker;
        for (const FuzzFrame &f : frames) {
            for (size_t i = 0; i + 2 < f.peaks.size(); i += 3) {
                linker.current.amp.push_back(f.peaks[i]);
                linker.current.freq.push_back(f.peaks[i + 1]);
                linker.current.phase.push_back(f.peaks[i + 2]);
            }
            dt = f.dt;
            link_frame_fast(&linker, dt, &writer);
        }
        finish_tracks_fast(&linker, dt, &writer);
    }
    free_frame_buffer(writer.buffer);
    std::fclose(out);
    std::vector<unsigned char> written(bytes, bytes + length);
    std::free(bytes);
    return written;
}

// The plain path wraps a phase one step of 2 pi at a time: it is run only
// where the phases of births and deaths stay within some ten thousand steps.
static bool plain_is_quick(const std::vector<FuzzFrame> &frames)
{
    for (const FuzzFrame &f : frames)
        for (size_t i = 1; i < f.peaks.size(); i += 3)
            if (std::fabs(f.dt * f.peaks[i]) > 1e4 || std::fabs(f.peaks[i + 1]) > 1e4)
                return false;
    return true;
}

static void link_both_ways(const std::vector<FuzzFrame> &frames, bool plain_first)
{
    bool quick = plain_is_quick(frames);
    std::vector<unsigned char> first = link_frames(frames, plain_first && quick);
    if (quick) {
        std::vector<unsigned char> second = link_frames(frames, !plain_first);
        require(first == second, "the plain and the fast linking wrote different bytes");
    }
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
    std::vector<FuzzFrame> frames;
    if (check_file_header(in.stream))
        read_frames(&in, &frames);
    std::fclose(in.stream);
    link_both_ways(frames, (data[size - 1] & 1) != 0);
    return 0;
}

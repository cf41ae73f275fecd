// libFuzzer target over the readers that return instead of ending the run:
// the SDIF reader, driven the way the frame loop drives it, and the head-file
// reader, each on a memory-backed stream holding the fuzzer's bytes. The
// frames read are then linked as the converter links them, on the plain or
// the fast path as the input's last bit says, and, where the plain path is
// quick enough, on the other path too: both must write the same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "linking/frame_release.h"
#include "linking/linker.h"
#include "linking/peak.h"
#include "mqfile/analysis_header.h"
#include "mqfile/frame_writer.h"
#include "sdif/sdif_reader.h"

// A stream over a private copy of the bytes (fmemopen refuses a size of 0 on
// some C libraries, so an empty input is given one byte it never reaches).
static FILE *memory_stream(std::vector<unsigned char> &copy, size_t size)
{
    if (size == 0)
        return nullptr;
    return fmemopen(copy.data(), size, "rb");
}

static void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "reader broke its contract: %s\n", what);
        std::abort();
    }
}

// One frame as intake accepts it: its time step and the peaks (amp, freq,
// phase) of its rows that rise within their matrix.
struct FuzzFrame {
    double dt;
    std::vector<float> peaks;
};

// Reads frame after frame, matrix after matrix and row after row until the
// data ends or a reader fails, as the converter does, keeping the frames.
static void read_sdif(FILE *stream, std::vector<FuzzFrame> *frames)
{
    if (!check_file_header(stream))
        return;
    SdifFrameHeader frame;
    int got;
    double prev_time = 0.0;
    while ((got = read_frame_header(&frame, stream)) == 1) {
        frames->push_back({frame.time_tag - prev_time, {}});
        prev_time = frame.time_tag;
        for (int32_t m = 0; m < frame.matrix_count; m++) {
            SdifMatrixHeader matrix;
            if (read_matrix_header(&matrix, stream) != 1)
                return;
            float last_freq = 0.0f;
            for (int32_t r = 0; r < matrix.rows; r++) {
                float values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
                if (read_track_row(stream, &values[0], &values[1], &values[2], &values[3]) != 0) {
                    require(values[0] == 1.0f && values[1] == 2.0f && values[2] == 3.0f && values[3] == 4.0f,
                            "a failed row read changed its destinations");
                    return;
                }
                if (values[1] > last_freq) {
                    last_freq = values[1];
                    frames->back().peaks.insert(frames->back().peaks.end(), {values[2], values[1], values[3]});
                }
            }
        }
    }
    require(got == -1 || std::feof(stream), "end of data reported before the end of the stream");
}

// Links the frames on one path; the bytes written.
static std::vector<unsigned char> link_frames(const std::vector<FuzzFrame> &frames, bool plain)
{
    char *bytes = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&bytes, &length);
    require(out != nullptr, "no memory stream for the frames");
    Linker linker;
    linker.plain = plain;
    FrameWriter writer = {out, new_frame_buffer(), 1, &linker.pool};
    FrameList *prev = new_frame_list(nullptr);
    double dt = 0.0;
    for (const FuzzFrame &f : frames) {
        FrameList *cur = new_frame_list(prev);
        Peak *last = cur;
        for (size_t i = 0; i + 2 < f.peaks.size(); i += 3)
            last = append_peak(last, f.peaks[i], f.peaks[i + 1], f.peaks[i + 2]);
        dt = f.dt;
        link_frame(&linker, prev, cur, dt, &writer);
        prev = cur;
    }
    if (finish_tracks(&linker, prev, dt, &writer) == 0)
        free_frame_list(prev, &linker.pool);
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

// Reads the analysis header; one that reads must write back byte for byte.
static void read_head(FILE *stream, const uint8_t *data)
{
    AnalysisHeader header = {};
    if (read_analysis_header(stream, &header) == 0) {
        long length = std::ftell(stream);
        std::vector<unsigned char> written(static_cast<size_t>(length) + 1);
        FILE *out = fmemopen(written.data(), written.size(), "wb");
        require(out != nullptr, "no memory stream for the header");
        require(write_analysis_header(out, &header) == 0, "the header did not write back");
        require(std::ftell(out) == length, "the header wrote back at another length");
        std::fclose(out);
        require(std::memcmp(written.data(), data, static_cast<size_t>(length)) == 0,
                "the header wrote back other bytes");
    }
    free_header_strings(&header);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<unsigned char> copy(data, data + size);
    copy.push_back(0);
    FILE *sdif = memory_stream(copy, size);
    if (sdif != nullptr) {
        std::vector<FuzzFrame> frames;
        read_sdif(sdif, &frames);
        std::fclose(sdif);
        link_both_ways(frames, (data[size - 1] & 1) != 0);
    }
    std::vector<unsigned char> head_copy(data, data + size);
    head_copy.push_back(0);
    FILE *head = memory_stream(head_copy, size);
    if (head != nullptr) {
        read_head(head, data);
        std::fclose(head);
    }
    return 0;
}

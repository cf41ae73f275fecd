// libFuzzer target over the readers that return instead of ending the run:
// the SDIF reader, driven the way the frame loop drives it, and the head-file
// reader, each on a memory-backed stream holding the fuzzer's bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mqfile/analysis_header.h"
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

// Reads frame after frame, matrix after matrix and row after row until the
// data ends or a reader fails, as the converter does.
static void read_sdif(FILE *stream)
{
    if (!check_file_header(stream))
        return;
    SdifFrameHeader frame;
    int got;
    while ((got = read_frame_header(&frame, stream)) == 1) {
        for (int32_t m = 0; m < frame.matrix_count; m++) {
            SdifMatrixHeader matrix;
            if (read_matrix_header(&matrix, stream) != 1)
                return;
            for (int32_t r = 0; r < matrix.rows; r++) {
                float values[4] = {1.0f, 2.0f, 3.0f, 4.0f};
                if (read_track_row(stream, &values[0], &values[1], &values[2], &values[3]) != 0) {
                    require(values[0] == 1.0f && values[1] == 2.0f && values[2] == 3.0f && values[3] == 4.0f,
                            "a failed row read changed its destinations");
                    return;
                }
            }
        }
    }
    require(got == -1 || std::feof(stream), "end of data reported before the end of the stream");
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
        read_sdif(sdif);
        std::fclose(sdif);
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

// libFuzzer target over the head-file reader: a header that reads must be
// the input's first bytes and write back byte for byte; one that does not
// must leave nothing behind once its strings are freed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mqfile/analysis_header.h"

static void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "head-file reader broke its contract: %s\n", what);
        std::abort();
    }
}

static void check_header(FILE *stream, AnalysisHeader *header, const uint8_t *data, size_t size)
{
    long length = std::ftell(stream);
    require(length > 0 && static_cast<size_t>(length) <= size, "no position after the header");
    size_t strings = 0;
    for (int i = 0; i < HEADER_STRINGS; i++) {
        require(header->strings[i] != nullptr, "a header string is missing");
        size_t bytes = std::strlen(header->strings[i]) + 1;
        require(bytes <= static_cast<size_t>(HEAD_STRING_MAX), "a string longer than a head file holds");
        strings += bytes;
    }
    require(strings + 4 * HEADER_VALUES == static_cast<size_t>(length), "the header's length is not its parts'");

    std::vector<unsigned char> written(static_cast<size_t>(length) + 1);
    FILE *out = fmemopen(written.data(), written.size(), "wb");
    require(out != nullptr, "no memory stream for the header");
    require(write_analysis_header(out, header) == 0, "the header did not write back");
    require(std::ftell(out) == length, "the header wrote back at another length");
    std::fclose(out);
    require(std::memcmp(written.data(), data, static_cast<size_t>(length)) == 0, "the header wrote back other bytes");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fmemopen refuses a size of 0 on some C libraries: an empty input is
    // left to the unit tests.
    if (size == 0)
        return 0;
    std::vector<unsigned char> copy(data, data + size);
    FILE *stream = fmemopen(copy.data(), size, "rb");
    require(stream != nullptr, "no memory stream for the input");
    AnalysisHeader header = {};
    if (read_analysis_header(stream, &header) == 0)
        check_header(stream, &header, data, size);
    free_header_strings(&header);
    std::fclose(stream);
    return 0;
}

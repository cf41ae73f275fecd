// Reading the analysis header from a head file and writing it to an MQ file.
#include "mqfile/analysis_header.h"

#include <cstdlib>
#include <cstring>

#include "byte_order/byte_order.h"

// Moves an analysis header between a stream and memory, where the values stay in host order and
// only the stream's bytes are big-endian. The accessors copy a value's four raw bytes with memcpy,
// so a slot can hold a float or an integer without alignment or aliasing trouble. Reading
// allocates the strings, and free_header_strings releases them.
float header_float(const AnalysisHeader *header, int slot)
{
    float value;
    std::memcpy(&value, header->values[slot], 4);
    return value;
}

int32_t header_int(const AnalysisHeader *header, int slot)
{
    int32_t value;
    std::memcpy(&value, header->values[slot], 4);
    return value;
}

void set_header_float(AnalysisHeader *header, int slot, float value)
{
    std::memcpy(header->values[slot], &value, 4);
}

void set_header_int(AnalysisHeader *header, int slot, int32_t value)
{
    std::memcpy(header->values[slot], &value, 4);
}

// Counts the string's bytes up to its NUL, then steps back and reads them
// whole into a zero-filled buffer with one spare byte.
int read_head_string(FILE *stream, char **text)
{
    int c = std::fgetc(stream);
    if (c == EOF)
        return -1;
    int count = 1;
    while (c != 0) {
        c = std::fgetc(stream);
        if (c == EOF)
            return -1;
        count++;
        // The count includes the NUL, so 79 bytes of text pass with a count of 80, while 80 bytes
        // without a NUL fail on the next one.
        if (count > HEAD_STRING_MAX)
            return -1;
    }
    char *buffer = static_cast<char *>(std::calloc(count + 1, 1));
    if (buffer == nullptr)
        return -1;
    if (std::fseek(stream, -count, SEEK_CUR) != 0 ||
        std::fread(buffer, 1, count, stream) != static_cast<size_t>(count)) {
        std::free(buffer);
        return -1;
    }
    *text = buffer;
    return count;
}

static void swap_values(AnalysisHeader *header)
{
    for (int i = 0; i < HEADER_VALUES; i++)
        swap32(header->values[i]);
}

// On failure the strings already read stay in their slots for free_header_strings, so the slots
// must be null beforehand.
int read_analysis_header(FILE *stream, AnalysisHeader *header)
{
    for (int i = 0; i < HEADER_STRINGS; i++)
        if (read_head_string(stream, &header->strings[i]) < 0)
            return -1;
    size_t last = 0;
    for (int i = 0; i < HEADER_VALUES; i++)
        last = std::fread(header->values[i], 4, 1, stream);
    if (last != 1)
        return -1;
    if (host_needs_swap() == 1)
        swap_values(header);
    return 0;
}

int write_analysis_header(FILE *stream, AnalysisHeader *header)
{
    int swapped = host_needs_swap() == 1;
    // The values are reversed in place and turned back after the last write, so a return between
    // the two swaps would leave the header in the wrong order.
    if (swapped)
        swap_values(header);
    for (int i = 0; i < HEADER_STRINGS; i++)
        std::fwrite(header->strings[i], 1, std::strlen(header->strings[i]) + 1, stream);
    size_t last = 0;
    for (int i = 0; i < HEADER_VALUES; i++)
        last = std::fwrite(header->values[i], 4, 1, stream);
    if (swapped)
        swap_values(header);
    return last == 1 ? 0 : -1;
}

void free_header_strings(AnalysisHeader *header)
{
    for (int i = 0; i < HEADER_STRINGS; i++) {
        std::free(header->strings[i]);
        header->strings[i] = nullptr;
    }
}

// The mqhead run: the header to start from, the settings of the command
// line, then the head file written whole or not at all.
#include "mqhead/mqhead.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "mqfile/mq_reader.h"
#include "mqhead/head_options.h"
#include "command_line/exit_status.h"
#include "output/output_file.h"
#include "output/same_file.h"
#include "output/standard_output.h"
#include "version.h"

// Builds an AnalysisHeader in memory and writes it out as the last step, so that a failure before
// then leaves the output file unopened. run_mqhead starts from empty strings and zero values, and
// build_and_write lays the --from header over them, then the command line's settings. Each string
// is a heap block of its own that the header owns. set_head_string frees the block it replaces, so
// init_empty_header must have run before it.
int init_empty_header(AnalysisHeader *header)
{
    *header = {};
    for (int i = 0; i < HEADER_STRINGS; i++) {
        // One zero byte is a whole empty string, so no string pointer is null once this function
        // succeeds.
        header->strings[i] = static_cast<char *>(std::calloc(1, 1));
        if (header->strings[i] == nullptr) {
            free_header_strings(header);
            return -1;
        }
    }
    return 0;
}

// Replaces string n, counted from 1, with a copy of length bytes; n is not checked. Returns -1 for
// a NUL inside the text, -2 for a text too long and -3 when memory runs out, and in each case the
// old string stays.
int set_head_string(AnalysisHeader *header, int n, const char *text, size_t length)
{
    // A string in the file ends at its NUL, so one inside the text would cut it short and make the
    // rest read as the next string.
    if (std::memchr(text, '\0', length) != nullptr)
        return -1;
    // The closing NUL takes one of the HEAD_STRING_MAX bytes.
    if (length > static_cast<size_t>(HEAD_STRING_MAX - 1))
        return -2;
    // The extra byte, zeroed by calloc, is the closing NUL.
    char *copy = static_cast<char *>(std::calloc(length + 1, 1));
    if (copy == nullptr)
        return -3;
    std::memcpy(copy, text, length);
    // Freed only after the copy is made, so text may even be the string being replaced.
    std::free(header->strings[n - 1]);
    header->strings[n - 1] = copy;
    return 0;
}

int write_head_file(const char *path, AnalysisHeader *header, FILE *err)
{
    OutputFile target;
    FILE *stream = open_output_stream(&target, path, 0, "mqhead", "head file", err);
    if (stream == nullptr)
        return -1;
    // Cleared so that an errno found after the writing does not stem from an earlier call.
    errno = 0;
    write_analysis_header(stream, header);
    return finish_output_stream(&target, stream, err);
}

// Strings 1 to 10 and value 9 of the header of path, a head file or an MQ
// file; -1 after the reason on err.
static int load_from(const char *path, AnalysisHeader *header, FILE *err)
{
    FILE *stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        std::fprintf(err, "mqhead: %s: %s\n", path, std::strerror(errno));
        return -1;
    }
    MqReader reader;
    int opened = open_mq_reader(&reader, stream);
    if (opened != 0) {
        std::fprintf(err, "mqhead: %s: ", path);
        print_header_fault(err, &reader);
        std::fputc('\n', err);
    } else {
        for (int i = 0; i < HEADER_STRINGS && opened == 0; i++) {
            const char *text = reader.header.strings[i];
            // The reader refuses a string with no NUL within HEAD_STRING_MAX bytes, and strlen
            // stops at the first NUL, so memory is the one reason left for a failure here.
            if (set_head_string(header, i + 1, text, std::strlen(text)) != 0) {
                std::fprintf(err, "mqhead: out of memory\n");
                opened = -1;
            }
        }
        // Copied as four raw bytes, so their order stays as in the source; the other nine values
        // remain zero.
        std::memcpy(header->values[HV_VALUE9], reader.header.values[HV_VALUE9], 4);
    }
    // Reached after a failed read as well. The reader frees its own strings but does not own the
    // stream, which is closed separately.
    close_mq_reader(&reader);
    std::fclose(stream);
    return opened;
}

static int build_and_write(const HeadOptions *options, AnalysisHeader *header, FILE *err)
{
    // Checked before any file is opened, so that the message can give the string's number and
    // length.
    for (int i = 0; i < SETTABLE_STRINGS; i++) {
        const char *text = options->strings[i];
        if (text != nullptr && std::strlen(text) > static_cast<size_t>(HEAD_STRING_MAX - 1)) {
            std::fprintf(err, "mqhead: string %d is %zu bytes long; a head file holds at most %d\n", i + 1,
                         std::strlen(text), HEAD_STRING_MAX - 1);
            return TOOL_FAILED;
        }
    }
    if (options->from != nullptr) {
        if (load_from(options->from, header, err) != 0)
            return TOOL_FAILED;
        // Asked before the output is opened, so that the source file is never the one written.
        if (same_file(options->from, options->out)) {
            std::fprintf(err, "mqhead: %s is the --from file; write the new head file under another name\n",
                         options->out);
            return TOOL_FAILED;
        }
    }
    // Comes after the --from header, so that the command line wins: --string 2=x changes string 2
    // and leaves the other loaded strings alone.
    for (int i = 0; i < SETTABLE_STRINGS; i++) {
        const char *text = options->strings[i];
        if (text != nullptr && set_head_string(header, i + 1, text, std::strlen(text)) != 0) {
            std::fprintf(err, "mqhead: out of memory\n");
            return TOOL_FAILED;
        }
    }
    // Without --value9 the header keeps the value loaded from the --from file, or zero.
    if (options->has_value9)
        set_header_int(header, HV_VALUE9, static_cast<int32_t>(options->value9));
    return write_head_file(options->out, header, err) == 0 ? TOOL_OK : TOOL_FAILED;
}

int run_mqhead(int argc, char **argv, FILE *out, FILE *err)
{
    HeadOptions options;
    if (parse_head_options(argc, argv, &options, err) != 0)
        return TOOL_FAILED;
    // Answered before a header is built, as no output file need have been named.
    if (options.help || options.version) {
        if (options.help)
            print_head_usage(out);
        else
            std::fprintf(out, "mqhead %s\n", TRACKWELD_VERSION);
        return standard_output_written(out, err, "mqhead") == 0 ? TOOL_OK : TOOL_FAILED;
    }
    AnalysisHeader header;
    if (init_empty_header(&header) != 0) {
        std::fprintf(err, "mqhead: out of memory\n");
        return TOOL_FAILED;
    }
    int status = build_and_write(&options, &header, err);
    // Frees the strings whether or not the writing succeeded, so build_and_write can return early
    // without cleaning up.
    free_header_strings(&header);
    return status;
}

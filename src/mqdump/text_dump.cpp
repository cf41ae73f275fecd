// Printing the header and the records as text.
#include "mqdump/text_dump.h"

#include <cinttypes>

#include "mqdump/number_text.h"

enum ValueType { VALUE_HEX, VALUE_FLOAT, VALUE_INT };

static const struct {
    const char *name;
    ValueType type;
} header_values[HEADER_VALUES] = {
    {"value1", VALUE_HEX},         {"srate", VALUE_FLOAT},  {"duration", VALUE_FLOAT}, {"maxamp", VALUE_FLOAT},
    {"fa", VALUE_FLOAT},           {"frame_period", VALUE_FLOAT}, {"fftlen", VALUE_INT}, {"value8", VALUE_HEX},
    {"value9", VALUE_HEX},         {"nframes", VALUE_INT},
};

// The string in double quotes: printable ASCII as it stands, the usual
// escapes for quote, backslash, newline, tab and carriage return, \xHH for
// every other byte.
static void print_escaped(FILE *out, const char *text)
{
    std::fputc('"', out);
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; p++) {
        switch (*p) {
        case '"':
            std::fputs("\\\"", out);
            break;
        case '\\':
            std::fputs("\\\\", out);
            break;
        case '\n':
            std::fputs("\\n", out);
            break;
        case '\t':
            std::fputs("\\t", out);
            break;
        case '\r':
            std::fputs("\\r", out);
            break;
        default:
            if (*p >= 0x20 && *p < 0x7f)
                std::fputc(*p, out);
            else
                std::fprintf(out, "\\x%02x", *p);
        }
    }
    std::fputc('"', out);
}

void print_header(FILE *out, const MqFile *file)
{
    const AnalysisHeader *header = &file->header;
    char number[NUMBER_TEXT_SIZE];
    std::fprintf(out, "header: %ld bytes\n", file->header_length);
    for (int i = 0; i < HEADER_STRINGS; i++) {
        std::fprintf(out, "  string %2d  ", i + 1);
        print_escaped(out, header->strings[i]);
        std::fputc('\n', out);
    }
    for (int i = 0; i < HEADER_VALUES; i++) {
        std::fprintf(out, "  value  %2d  %-14s", i + 1, header_values[i].name);
        switch (header_values[i].type) {
        case VALUE_HEX:
            std::fprintf(out, "hex      0x%08" PRIx32 "\n", static_cast<uint32_t>(header_int(header, i)));
            break;
        case VALUE_FLOAT:
            std::fprintf(out, "float32  %s\n", float_text(header_float(header, i), number));
            break;
        case VALUE_INT:
            std::fprintf(out, "int32    %" PRId32 "\n", header_int(header, i));
            break;
        }
    }
}

void print_records(FILE *out, const MqFile *file, const DumpOptions *options)
{
    char amp[NUMBER_TEXT_SIZE], freq[NUMBER_TEXT_SIZE], phase[NUMBER_TEXT_SIZE];
    for (size_t k = 0; k < file->records.size(); k++) {
        if (!record_in_range(options, static_cast<long>(k)))
            continue;
        const MqRecord &record = file->records[k];
        std::fprintf(out, "record %zu: %zu peak%s\n", k, record.size(), record.size() == 1 ? "" : "s");
        if (record.empty())
            continue;
        std::fprintf(out, "  %8s %15s %15s %15s %6s\n", "position", "amp", "freq", "phase", "link");
        for (size_t i = 0; i < record.size(); i++) {
            const MqPeak &p = record[i];
            std::fprintf(out, "  %8zu %15s %15s %15s %6d\n", i + 1, float_text(p.amp, amp), float_text(p.freq, freq),
                         float_text(p.phase, phase), p.link);
        }
    }
}

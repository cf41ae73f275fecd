// Printing the header and the records as text.
#include "mqdump/text_dump.h"

#include <cinttypes>

#include "mqdump/header_fields.h"
#include "mqdump/number_text.h"

std::string escaped_text(const char *text)
{
    std::string result;
    char hex[8];
    // Read as unsigned, so that a byte such as 0xe9 prints as \xe9; a negative char would be
    // widened to ffffffe9 and overrun the two digits.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; p++) {
        switch (*p) {
        case '"':
            result += "\\\"";
            break;
        // Doubling the backslash keeps the output unambiguous: a backslash followed by n in the
        // text does not look like an escaped newline.
        case '\\':
            result += "\\\\";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\r':
            result += "\\r";
            break;
        default:
            if (*p >= 0x20 && *p < 0x7f) {
                result += static_cast<char>(*p);
            } else {
                std::snprintf(hex, sizeof hex, "\\x%02x", *p);
                result += hex;
            }
        }
    }
    return result;
}

static void print_escaped(FILE *out, const char *text)
{
    std::fprintf(out, "\"%s\"", escaped_text(text).c_str());
}

void print_header(FILE *out, const MqReader *reader)
{
    const AnalysisHeader *header = &reader->header;
    char number[NUMBER_TEXT_SIZE];
    std::fprintf(out, "header: %ld bytes\n", reader->header_length);
    for (int i = 0; i < HEADER_STRINGS; i++) {
        std::fprintf(out, "  string %2d  ", i + 1);
        print_escaped(out, header->strings[i]);
        std::fputc('\n', out);
    }
    // The same index i picks the field's name and type and its value, so HEADER_FIELDS must stay
    // in the order of the header's values; the printed number counts from 1.
    for (int i = 0; i < HEADER_VALUES; i++) {
        std::fprintf(out, "  value  %2d  %-14s", i + 1, HEADER_FIELDS[i].name);
        switch (HEADER_FIELDS[i].type) {
        case VALUE_HEX:
            // The cast shows the value's bit pattern, so -1 prints as 0xffffffff.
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

void print_records(FILE *out, RecordWalk *walk, const DumpOptions *options)
{
    // One buffer for each column, because all three texts are needed at once in a single fprintf
    // call.
    char amp[NUMBER_TEXT_SIZE], freq[NUMBER_TEXT_SIZE], phase[NUMBER_TEXT_SIZE];
    while (walk_record(walk)) {
        long k = walk->k;
        if (!record_in_range(options, k)) {
            // Records before the range are walked but not printed. Past its last record the walk
            // can stop, as k only grows; a negative last means the range is open to the end.
            if (options->last >= 0 && k > options->last)
                break;
            continue;
        }
        const MqRecord &record = walk->current;
        std::fprintf(out, "record %ld: %zu peak%s\n", k, record.size(), record.size() == 1 ? "" : "s");
        // An empty record shows just its count line, without column titles.
        if (record.empty())
            continue;
        std::fprintf(out, "  %8s %15s %15s %15s %6s\n", "position", "amp", "freq", "phase", "link");
        for (size_t i = 0; i < record.size(); i++) {
            const MqPeak &p = record[i];
            // Positions are printed from 1 to match link, which counts the same way: link 3 points
            // to the row at position 3 of the next record, and 0 to none.
            std::fprintf(out, "  %8zu %15s %15s %15s %6d\n", i + 1, float_text(p.amp, amp), float_text(p.freq, freq),
                         float_text(p.phase, phase), p.link);
        }
    }
}

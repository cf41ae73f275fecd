// Building the JSON documents. Keys keep the order they are written in.
// Text that is not valid UTF-8 where the document needs a string (a file
// name) is written with U+FFFD in place of the bad bytes.
#include "mqdump/json_out.h"

#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "mqdump/header_fields.h"
#include "mqdump/number_text.h"
#include "mqdump/text_dump.h"

using Json = nlohmann::ordered_json;

// Turns the header, the statistics and the check's findings into JSON text. The summary is built
// as one document in memory from header_json and stats_json and printed in one go. The check
// output is instead printed in pieces that form a valid document only in the order start,
// problems, end. An indent of -1 puts a value on one line, which those pieces rely on.
static std::string dump(const Json &value, int indent)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

static Json float_json(float value)
{
    if (!std::isfinite(value))
        return nullptr;
    char text[NUMBER_TEXT_SIZE];
    // Going through the short text matters: 0.1f widened straight to double would print as
    // 0.10000000149011612, while reading "0.1" back prints as 0.1.
    return std::strtod(float_text(value, text), nullptr);
}

// The library's own check: it refuses to write a string that is not UTF-8.
static bool valid_utf8(const char *text)
{
    try {
        // dump() without arguments uses the strict error handler, which throws on bad UTF-8; the
        // replacing handler used for output would hide it.
        Json(text).dump();
        return true;
    } catch (const Json::type_error &) {
        return false;
    }
}

static Json string_json(const char *text)
{
    if (valid_utf8(text))
        return text;
    std::string hex;
    char pair[3];
    // The bytes are read as unsigned so that each gives exactly two digits, filling pair with its
    // NUL: 63 61 66 e9 becomes "636166e9". A signed e9 would be widened to ffffffe9.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; p++) {
        std::snprintf(pair, sizeof pair, "%02x", *p);
        hex += pair;
    }
    Json bytes = Json::object();
    bytes["hex"] = hex;
    bytes["escaped"] = escaped_text(text);
    return bytes;
}

static Json header_json(const MqReader *reader)
{
    const AnalysisHeader *header = &reader->header;
    Json strings = Json::array();
    // Each string must be present and end in a NUL, since string_json reads up to it.
    for (int i = 0; i < HEADER_STRINGS; i++)
        strings.push_back(string_json(header->strings[i]));
    Json values = Json::object();
    char hex[16];
    for (int i = 0; i < HEADER_VALUES; i++) {
        switch (HEADER_FIELDS[i].type) {
        case VALUE_HEX:
            // The cast prints a negative value by its 32 bits, -1 as 0xffffffff; ten characters
            // and the NUL fit in hex.
            std::snprintf(hex, sizeof hex, "0x%08" PRIx32, static_cast<uint32_t>(header_int(header, i)));
            values[HEADER_FIELDS[i].name] = hex;
            break;
        case VALUE_FLOAT:
            values[HEADER_FIELDS[i].name] = float_json(header_float(header, i));
            break;
        case VALUE_INT:
            values[HEADER_FIELDS[i].name] = header_int(header, i);
            break;
        }
    }
    Json result = Json::object();
    result["length"] = reader->header_length;
    result["strings"] = strings;
    result["values"] = values;
    return result;
}

static Json stats_json(const MqStats *stats)
{
    Json result = Json::object();
    result["records"] = stats->records;
    result["peaks"] = stats->peaks;
    result["zero_amplitude_peaks"] = stats->zero_peaks;
    result["tracks"] = stats->tracks;
    // Figures that have no data behind them become null and their keys stay, so a reader finds the
    // same keys for an empty file.
    if (stats->tracks == 0) {
        result["track_length"] = nullptr;
    } else {
        Json length = Json::object();
        length["shortest"] = stats->shortest;
        length["mean"] = mean_track_length(stats);
        length["longest"] = stats->longest;
        result["track_length"] = length;
    }
    if (stats->have_freq) {
        Json range = Json::object();
        range["lowest"] = float_json(stats->min_freq);
        range["highest"] = float_json(stats->max_freq);
        result["frequency"] = range;
    } else {
        result["frequency"] = nullptr;
    }
    result["largest_amp"] = stats->have_amp ? float_json(stats->max_amp) : Json(nullptr);
    result["duration"] = float_json(stats->duration);
    result["phase_links"] = stats->phase_links;
    // Both arms are made Json because a conditional expression needs one common type.
    result["median_phase_mismatch"] = stats->phase_links > 0 ? Json(stats->phase_mismatch) : Json(nullptr);
    return result;
}

void print_json_summary(FILE *out, const char *name, const MqReader *reader, const MqStats *stats,
                        const std::string &records_end)
{
    Json document = Json::object();
    document["file"] = name;
    document["header"] = header_json(reader);
    // Without stats both keys are absent, not null.
    if (stats != nullptr) {
        document["stats"] = stats_json(stats);
        document["records_end"] = records_end;
    }
    std::fprintf(out, "%s\n", dump(document, 2).c_str());
}

void print_json_check_start(FILE *out, const char *name)
{
    // Only the name goes through the library, for its quotes and escapes; the array is left open
    // for print_json_problem.
    std::fprintf(out, "{\n  \"file\": %s,\n  \"problems\": [", dump(Json(name), -1).c_str());
}

void print_json_problem(FILE *out, bool first, long record, long peak, const char *text)
{
    Json problem = Json::object();
    // Record 0 is a real record, so only negative numbers mean none.
    problem["record"] = record < 0 ? Json(nullptr) : Json(record);
    problem["peak"] = peak < 0 ? Json(nullptr) : Json(peak);
    problem["problem"] = text;
    // The comma comes before each problem but the first, as JSON allows none after the last; the
    // caller must pass first as true exactly once.
    std::fprintf(out, "%s\n    %s", first ? "" : ",", dump(problem, -1).c_str());
}

void print_json_check_end(FILE *out, long problems, long records, long peaks)
{
    // With no problems the bracket closes at once, giving []; otherwise it goes on its own line
    // after the last problem.
    std::fprintf(out, "%s],\n  \"sound\": %s,\n  \"problem_count\": %ld,\n  \"records\": %ld,\n  \"peaks\": %ld\n}\n",
                 problems == 0 ? "" : "\n  ", problems == 0 ? "true" : "false", problems, records, peaks);
}

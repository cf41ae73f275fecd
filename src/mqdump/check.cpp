// Checking an MQ file record by record. While record k is visited, its
// links are followed into record k + 1 (mqdump/tracks.h), so each peak's
// incoming link is known by the time its own record is visited. The header's
// nframes is checked against the record count first, though the count is
// known only at the end: until then the problems wait in memory, up to a
// bound; past it, the rest of the file is counted once from where the walk
// stands, and the problems go out as they come. Either way they come out
// in file order, and the file is read through once in the usual case.
#include "mqdump/check.h"

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

#include "mqdump/json_out.h"
#include "mqdump/number_text.h"
#include "mqdump/tracks.h"

struct CheckState {
    FILE *out;          // where the problems go: the spool until the record count is known
    bool json;
    long problems;      // told so far, the held ones among them
    bool comma_next;    // the next JSON item follows another: it begins with a comma
};

// One problem at record k and 1-based peak (-1 for none of either: the
// header, or a whole record), the text after its place.
static void problem(CheckState *state, long k, long peak, const char *format, ...)
{
    char text[256];
    va_list values;
    va_start(values, format);
    std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    if (state->json) {
        print_json_problem(state->out, !state->comma_next, k, peak, text);
        state->comma_next = true;
    } else if (k < 0) {
        std::fprintf(state->out, "header: %s\n", text);
    } else if (peak < 0) {
        std::fprintf(state->out, "record %ld: %s\n", k, text);
    } else {
        std::fprintf(state->out, "record %ld peak %ld: %s\n", k, peak, text);
    }
    state->problems++;
}

static void check_values(CheckState *state, long k, long peak, const MqPeak &p)
{
    char text[NUMBER_TEXT_SIZE];
    if (!std::isfinite(p.amp))
        problem(state, k, peak, "amp %s is not finite", float_text(p.amp, text));
    if (!(std::isfinite(p.freq) && p.freq > 0.0f))
        problem(state, k, peak, "freq %s is not finite and positive", float_text(p.freq, text));
    if (!std::isfinite(p.phase))
        problem(state, k, peak, "phase %s is not finite", float_text(p.phase, text));
}

// The link of peak i of the current record, followed by follow_link.
static void check_link(CheckState *state, const RecordWalk *walk, size_t i, LinkFollow *follow, uint32_t *reached,
                       long next_count)
{
    const MqPeak &p = walk->current[i];
    long k = walk->k, peak = static_cast<long>(i) + 1;
    char text[NUMBER_TEXT_SIZE];
    if (follow_link(reached, next_count, i, p.link) >= 0)
        return;
    if (p.link == 0) {
        if (p.amp != 0.0f)
            problem(state, k, peak, "amp %s is not zero but the peak links nowhere", float_text(p.amp, text));
        return;
    }
    if (!walk->has_next) {
        problem(state, k, peak, "link %d, but no record follows the last record", p.link);
        return;
    }
    if (p.link < 0 || static_cast<size_t>(p.link) > walk->next.size()) {
        problem(state, k, peak, "link %d is outside record %ld (%zu peaks)", p.link, k + 1, walk->next.size());
        return;
    }
    problem(state, k, peak, "link %d reaches record %ld peak %d, which peak %u already reaches", p.link, k + 1,
            p.link, follow->next_reached_by[static_cast<size_t>(p.link - 1)]);
}

// The problems held until the record count is known, and the count.
struct CheckSpool {
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = nullptr;    // null once the count is known
    size_t limit = 0;
    long records = -1;         // whole records in the file, once known
    bool read_error = false;   // the count stopped at a read error
    std::string read_error_text;
};

// The count of whole records from the walk's position on: those read so
// far and the rest, read through from where the stream stands, which is
// put back after.
static void count_the_rest(CheckSpool *spool, const RecordWalk *walk)
{
    const MqReader *walked = &walk->reader;
    spool->records = walked->records_read;
    if (walked->ending != RECORDS_GOING)
        return;
    FILE *stream = walked->stream;
    long at = std::ftell(stream);
    MqReader rest;
    rest.stream = stream;
    rest.records_read = walked->records_read;
    rest.buffer.resize(walked->buffer.size());
    MqRecord record;
    while (read_mq_record(&rest, &record) == 1) {
    }
    spool->records = rest.records_read;
    if (rest.ending == RECORDS_END_READ_ERROR) {
        spool->read_error = true;
        spool->read_error_text = records_ending_text(&rest);
    }
    std::clearerr(stream);
    if (at < 0 || std::fseek(stream, at, SEEK_SET) != 0) {
        spool->read_error = true;
        spool->read_error_text = "record " + std::to_string(walked->records_read) + ": cannot seek back";
    }
}

// The count is known: the header's problem, if any, then the problems held.
static void release_spool(CheckState *state, CheckSpool *spool, FILE *out, const char *name, int32_t nframes)
{
    if (spool->stream != nullptr)
        std::fclose(spool->stream);
    spool->stream = nullptr;
    long held = state->problems;
    state->out = out;
    state->problems = 0;
    state->comma_next = false;
    if (state->json)
        print_json_check_start(out, name);
    if (nframes < 0 || nframes != spool->records)
        problem(state, -1, -1, "nframes is %" PRId32 " but the file holds %ld whole records", nframes,
                spool->records);
    // The held problems were written each after a comma, as if one came before.
    size_t skip = state->json && held > 0 && state->problems == 0 ? 1 : 0;
    if (spool->size > skip)
        std::fwrite(spool->text + skip, 1, spool->size - skip, out);
    state->problems += held;
    state->comma_next = state->problems > 0;
    std::free(spool->text);
    spool->text = nullptr;
}

// The problems of the walk's current record: each peak's values and link,
// and an amplitude that no link reaches.
static void check_record(CheckState *state, RecordWalk *walk, LinkFollow *follow)
{
    const MqRecord &record = walk->current;
    begin_following(follow, walk);
    uint32_t *reached = follow->next_reached_by.data();
    const uint32_t *reached_by = follow->reached_by.data();
    char text[NUMBER_TEXT_SIZE];
    for (size_t i = 0; i < record.size(); i++) {
        const MqPeak &p = record[i];
        long peak = static_cast<long>(i) + 1;
        if (reached_by[i] == 0 && p.amp != 0.0f)
            problem(state, walk->k, peak, "amp %s is not zero but no link reaches the peak", float_text(p.amp, text));
        check_values(state, walk->k, peak, p);
        check_link(state, walk, i, follow, reached, follow->next_count);
    }
}

// The walk's end while the spool still waits for the count: the records
// read are the count, unless the reading failed.
static void count_at_end(CheckSpool *spool, const RecordWalk *walk)
{
    spool->records = walk->reader.records_read;
    if (walk->reader.ending == RECORDS_END_READ_ERROR) {
        spool->read_error = true;
        spool->read_error_text = records_ending_text(&walk->reader);
    }
}

// The last line: the verdict, or the end of the JSON document.
static void print_verdict(FILE *out, const CheckState *state, const char *name, long records, long peaks)
{
    if (state->json)
        print_json_check_end(out, state->problems, records, peaks);
    else if (state->problems == 0)
        std::fprintf(out, "%s: sound, %ld records, %ld peaks\n", name, records, peaks);
    else
        std::fprintf(out, "%s: not sound, %ld problem%s\n", name, state->problems, state->problems == 1 ? "" : "s");
}

CheckOutcome check_mq_file(FILE *out, RecordWalk *walk, const char *name, bool json, size_t spool_limit)
{
    CheckOutcome outcome;
    CheckSpool spool;
    spool.limit = spool_limit;
    spool.stream = open_memstream(&spool.text, &spool.size);
    // Held problems are written as if after another, so the spool's JSON
    // items each begin with a comma.
    CheckState state = {spool.stream, json, 0, true};
    int32_t nframes = header_int(&walk->reader.header, HV_NFRAMES);
    if (spool.stream == nullptr) {   // no memory to hold problems in: count first
        count_the_rest(&spool, walk);
        if (!spool.read_error)
            release_spool(&state, &spool, out, name, nframes);
    }

    LinkFollow follow;
    long peaks = 0;
    while (!spool.read_error && walk_record(walk)) {
        if (spool.stream != nullptr && static_cast<size_t>(std::ftell(spool.stream)) > spool.limit) {
            count_the_rest(&spool, walk);
            if (spool.read_error)
                break;
            release_spool(&state, &spool, out, name, nframes);
        }
        check_record(&state, walk, &follow);
        peaks += static_cast<long>(walk->current.size());
    }
    if (spool.stream != nullptr && !spool.read_error)
        count_at_end(&spool, walk);
    if (spool.read_error) {
        // Nothing has been written: the file cannot be read through.
        if (spool.stream != nullptr)
            std::fclose(spool.stream);
        std::free(spool.text);
        outcome.read_error = true;
        outcome.read_error_text = spool.read_error_text;
        return outcome;
    }
    if (spool.stream != nullptr)
        release_spool(&state, &spool, out, name, nframes);
    if (walk->reader.ending != RECORDS_END_CLEAN) {
        // The reader's line begins with the record it names.
        std::string line = records_ending_text(&walk->reader);
        size_t colon = line.find(": ");
        problem(&state, walk->reader.records_read, -1, "%s",
                colon == std::string::npos ? line.c_str() : line.c_str() + colon + 2);
    }

    print_verdict(out, &state, name, walk->k + 1, peaks);
    outcome.problems = state.problems;
    return outcome;
}

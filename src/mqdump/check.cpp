// Checking an MQ file record by record. While record k is visited, the peaks
// of record k + 1 that its links reach are marked, so each peak's incoming
// link is known by the time its own record is visited. The record count,
// which the header's nframes is checked against first, comes from a reading
// through beforehand, so the problems still come out in file order.
#include "mqdump/check.h"

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <vector>

#include "mqdump/json_out.h"
#include "mqdump/number_text.h"

struct CheckState {
    FILE *out;
    bool json;
    long problems;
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
        print_json_problem(state->out, state->problems == 0, k, peak, text);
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

// The link of peak i of the current record; marks the peak it reaches in
// reached_next with i + 1.
static void check_link(CheckState *state, const RecordWalk *walk, size_t i, std::vector<size_t> &reached_next)
{
    const MqPeak &p = walk->current[i];
    long k = walk->k, peak = static_cast<long>(i) + 1;
    char text[NUMBER_TEXT_SIZE];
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
    size_t &by = reached_next[static_cast<size_t>(p.link - 1)];
    if (by != 0) {
        problem(state, k, peak, "link %d reaches record %ld peak %d, which peak %zu already reaches", p.link, k + 1,
                p.link, by);
        return;
    }
    by = i + 1;
}

long check_mq_file(FILE *out, RecordWalk *walk, const RecordCount *count, const char *name, bool json)
{
    CheckState state = {out, json, 0};
    if (json)
        print_json_check_start(out, name);
    int32_t nframes = header_int(&walk->reader.header, HV_NFRAMES);
    if (nframes < 0 || nframes != count->records)
        problem(&state, -1, -1, "nframes is %" PRId32 " but the file holds %ld whole records", nframes,
                count->records);

    std::vector<size_t> reached, reached_next;
    long peaks = 0;
    char text[NUMBER_TEXT_SIZE];
    while (walk_record(walk)) {
        const MqRecord &record = walk->current;
        reached.swap(reached_next);
        reached.resize(record.size(), 0);   // record 0: nothing reaches it
        reached_next.assign(walk->has_next ? walk->next.size() : 0, 0);
        for (size_t i = 0; i < record.size(); i++) {
            const MqPeak &p = record[i];
            long peak = static_cast<long>(i) + 1;
            if (reached[i] == 0 && p.amp != 0.0f)
                problem(&state, walk->k, peak, "amp %s is not zero but no link reaches the peak",
                        float_text(p.amp, text));
            check_values(&state, walk->k, peak, p);
            check_link(&state, walk, i, reached_next);
        }
        peaks += static_cast<long>(record.size());
    }
    if (walk->reader.ending != RECORDS_END_CLEAN) {
        // The reader's line begins with the record it names.
        std::string line = records_ending_text(&walk->reader);
        size_t colon = line.find(": ");
        problem(&state, walk->reader.records_read, -1, "%s",
                colon == std::string::npos ? line.c_str() : line.c_str() + colon + 2);
    }

    long records = walk->k + 1;
    if (json)
        print_json_check_end(out, state.problems, records, peaks);
    else if (state.problems == 0)
        std::fprintf(out, "%s: sound, %ld records, %ld peaks\n", name, records, peaks);
    else
        std::fprintf(out, "%s: not sound, %ld problem%s\n", name, state.problems, state.problems == 1 ? "" : "s");
    return state.problems;
}

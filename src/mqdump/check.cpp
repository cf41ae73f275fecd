// Checking an MQ file record by record. While record k is visited, the peaks
// of record k + 1 that its links reach are marked, so each peak's incoming
// link is known by the time its own record is visited.
#include "mqdump/check.h"

#include <cinttypes>
#include <cmath>
#include <vector>

#include "mqdump/number_text.h"

struct CheckState {
    FILE *out;
    long problems;
};

static void problem_at(CheckState *state, size_t k, size_t i)
{
    state->problems++;
    std::fprintf(state->out, "record %zu peak %zu: ", k, i + 1);
}

static void check_values(CheckState *state, size_t k, size_t i, const MqPeak &p)
{
    char text[NUMBER_TEXT_SIZE];
    if (!std::isfinite(p.amp)) {
        problem_at(state, k, i);
        std::fprintf(state->out, "amp %s is not finite\n", float_text(p.amp, text));
    }
    if (!(std::isfinite(p.freq) && p.freq > 0.0f)) {
        problem_at(state, k, i);
        std::fprintf(state->out, "freq %s is not finite and positive\n", float_text(p.freq, text));
    }
    if (!std::isfinite(p.phase)) {
        problem_at(state, k, i);
        std::fprintf(state->out, "phase %s is not finite\n", float_text(p.phase, text));
    }
}

// The link of peak i of record k; marks the peak it reaches in reached_next
// with i + 1.
static void check_link(CheckState *state, const std::vector<MqRecord> &records, size_t k, size_t i,
                       std::vector<size_t> &reached_next)
{
    const MqPeak &p = records[k][i];
    char text[NUMBER_TEXT_SIZE];
    if (p.link == 0) {
        if (p.amp != 0.0f) {
            problem_at(state, k, i);
            std::fprintf(state->out, "amp %s is not zero but the peak links nowhere\n", float_text(p.amp, text));
        }
        return;
    }
    if (k + 1 == records.size()) {
        problem_at(state, k, i);
        std::fprintf(state->out, "link %d, but no record follows the last record\n", p.link);
        return;
    }
    if (p.link < 0 || static_cast<size_t>(p.link) > records[k + 1].size()) {
        problem_at(state, k, i);
        std::fprintf(state->out, "link %d is outside record %zu (%zu peaks)\n", p.link, k + 1, records[k + 1].size());
        return;
    }
    size_t &by = reached_next[static_cast<size_t>(p.link - 1)];
    if (by != 0) {
        problem_at(state, k, i);
        std::fprintf(state->out, "link %d reaches record %zu peak %d, which peak %zu already reaches\n", p.link, k + 1,
                     p.link, by);
        return;
    }
    by = i + 1;
}

long check_mq_file(FILE *out, const MqFile *file, const char *name)
{
    CheckState state = {out, 0};
    const std::vector<MqRecord> &records = file->records;
    int32_t nframes = header_int(&file->header, HV_NFRAMES);
    if (nframes < 0 || static_cast<size_t>(nframes) != records.size()) {
        state.problems++;
        std::fprintf(out, "header: nframes is %" PRId32 " but the file holds %zu whole records\n", nframes,
                     records.size());
    }

    std::vector<size_t> reached, reached_next;
    size_t peaks = 0;
    char text[NUMBER_TEXT_SIZE];
    for (size_t k = 0; k < records.size(); k++) {
        const MqRecord &record = records[k];
        reached.swap(reached_next);
        reached.resize(record.size(), 0);   // record 0: nothing reaches it
        reached_next.assign(k + 1 < records.size() ? records[k + 1].size() : 0, 0);
        for (size_t i = 0; i < record.size(); i++) {
            const MqPeak &p = record[i];
            if (reached[i] == 0 && p.amp != 0.0f) {
                problem_at(&state, k, i);
                std::fprintf(out, "amp %s is not zero but no link reaches the peak\n", float_text(p.amp, text));
            }
            check_values(&state, k, i, p);
            check_link(&state, records, k, i, reached_next);
        }
        peaks += record.size();
    }
    if (file->ending != RECORDS_END_CLEAN) {
        state.problems++;
        print_records_ending(out, file);
        std::fputc('\n', out);
    }

    if (state.problems == 0)
        std::fprintf(out, "%s: sound, %zu records, %zu peaks\n", name, records.size(), peaks);
    else
        std::fprintf(out, "%s: not sound, %ld problem%s\n", name, state.problems, state.problems == 1 ? "" : "s");
    return state.problems;
}

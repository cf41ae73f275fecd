// Building the index of a frame step's lists and keeping its sets.
#include "linking/link_index.h"

#include <cassert>
#include <cmath>

#include "linking/shared_rules.h"

// O1: every value of the count values of f at or above the one before it.
static bool all_ascend(const float *f, size_t count)
{
    int falls = 0;
    for (size_t i = 1; i < count; i++)
        falls |= !ascends(f[i - 1], f[i]);
    return falls == 0;
}

// The current list's ascending runs, its sets of live and of free nodes.
static void index_runs(LinkIndex *index)
{
    MatchState *match = &index->match;
    const int32_t n = index->cur_count;
    match->runs.clear();
    const float *freqs = index->cur_freqs;
    float last = 0.0f;   // the frequency before position i
    int32_t start = 0;   // where the run of position i begins
    for (int32_t i = 0; i < n; i++) {
        float f = freqs[i];
        assert(!std::isnan(f));
        if (i > 0 && f < last) {
            match->runs.push_back({start, i, start, start - 1});
            start = i;
        }
        last = f;
    }
    if (n > 0)
        match->runs.push_back({start, n, start, start - 1});
    clear_positions(&match->live, n);
    fill_positions(&match->live);
    match->free.assign((static_cast<size_t>(n) + 63) / 64, ~0ull);
}

void index_step(LinkIndex *index, const std::vector<float> &prev_freqs, const std::vector<float> &cur_freqs,
                bool prev_ascends, bool cur_ascends)
{
    index->prev_freqs = prev_freqs.data();
    index->prev_count = static_cast<int32_t>(prev_freqs.size());
    index->cur_freqs = cur_freqs.data();
    index->cur_count = static_cast<int32_t>(cur_freqs.size());
    index->ascending = (cur_ascends || all_ascend(cur_freqs.data(), cur_freqs.size())) &&
                       (prev_ascends || all_ascend(prev_freqs.data(), prev_freqs.size()));
    set_unmatched(&index->match.partners, cur_freqs.size());
    set_unmatched(&index->match.prev_match, prev_freqs.size());
    if (!index->ascending)
        index_runs(index);
}

void index_lists(LinkIndex *index, const std::vector<float> &prev_freqs, const std::vector<float> &cur_freqs)
{
    index_step(index, prev_freqs, cur_freqs, false, false);
    if (index->ascending)
        index_runs(index);
}

void revive_all(LinkIndex *index)
{
    fill_positions(&index->match.live);
    // Every position before a run's hint lies at or below the one before it.
    for (MatchRun &run : index->match.runs)
        run.guard = run.hint - 1;
}

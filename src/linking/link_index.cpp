// Building the index of a frame step's lists and keeping its sets.
#include "linking/link_index.h"

#include <cassert>
#include <cmath>

void index_lists(LinkIndex *index, const std::vector<float> &prev_freqs, const std::vector<float> &cur_freqs)
{
    MatchState *match = &index->match;
    index->prev_freqs = prev_freqs.data();
    index->prev_count = static_cast<int32_t>(prev_freqs.size());
    index->cur_freqs = cur_freqs.data();
    int32_t n = static_cast<int32_t>(cur_freqs.size());
    index->cur_count = n;
    match->runs.clear();
    const float *freqs = cur_freqs.data();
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
    set_unmatched(&match->partners, static_cast<size_t>(n));
    set_unmatched(&match->prev_match, prev_freqs.size());
}

void revive_all(LinkIndex *index)
{
    fill_positions(&index->match.live);
    // Every position before a run's hint lies at or below the one before it.
    for (MatchRun &run : index->match.runs)
        run.guard = run.hint - 1;
}

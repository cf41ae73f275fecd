// Building the index of a frame step's lists and keeping its sets.
#include "linking/link_index.h"

#include <cassert>
#include <cmath>

static void index_previous(LinkIndex *index, FrameList *previous, ListOrder *order)
{
    StepLists *lists = &index->lists;
    lists->previous = previous;
    if (order != nullptr) {
        // The order takes the arrays of the last step in exchange, sizes and
        // all, so that filling them again sets only what grows.
        lists->prev_nodes.swap(order->nodes);
        lists->prev_freqs.swap(order->freqs);
    } else {
        lists->prev_nodes.clear();
        lists->prev_freqs.clear();
        for (Peak *p = previous->next; p != nullptr; p = p->next) {
            assert(p->fmatch == nullptr && !std::isnan(p->freq));
            lists->prev_nodes.push_back(p);
            lists->prev_freqs.push_back(p->freq);
        }
    }
    lists->births_after.assign(lists->prev_nodes.size() + 1, 0);
    lists->births.clear();
}

static void index_current(LinkIndex *index, FrameList *current, const std::vector<Peak *> *order)
{
    StepLists *lists = &index->lists;
    MatchState *match = &index->match;
    lists->current = current;
    lists->cur_nodes.clear();
    if (order != nullptr) {
        lists->cur_nodes.assign(order->begin(), order->end());
    } else {
        for (Peak *q = current->next; q != nullptr; q = q->next)
            lists->cur_nodes.push_back(q);
    }
    lists->deaths.clear();
    lists->death_before.clear();
    lists->deaths_by_position = true;
    lists->cur_last = lists->cur_nodes.empty() ? current : lists->cur_nodes.back();
    match->runs.clear();
    int32_t n = static_cast<int32_t>(lists->cur_nodes.size());
    lists->cur_freqs.resize(static_cast<size_t>(n));
    float *freqs = lists->cur_freqs.data();
    float last = 0.0f;   // the frequency before position i
    int32_t start = 0;   // where the run of position i begins
    for (int32_t i = 0; i < n; i++) {
        const Peak *q = lists->cur_nodes[i];
        assert(q->bmatch == nullptr && !std::isnan(q->freq));
        float f = q->freq;
        freqs[i] = f;
        if (i > 0 && f < last) {
            match->runs.push_back({start, i, start, start - 1});
            start = i;
        }
        last = f;
    }
    if (n > 0)
        match->runs.push_back({start, n, start, start - 1});
    lists->cur_count = n;
    clear_positions(&match->live, n);
    fill_positions(&match->live);
    match->free.assign((static_cast<size_t>(n) + 63) / 64, ~0ull);
    match->partners.assign(static_cast<size_t>(n), nullptr);
}

void index_lists(LinkIndex *index, FrameList *previous, FrameList *current, ListOrder *previous_nodes,
                 const std::vector<Peak *> *current_nodes)
{
    index_previous(index, previous, previous_nodes);
    index_current(index, current, current_nodes);
}

bool current_order(const LinkIndex *index, ListOrder *order)
{
    const StepLists *lists = &index->lists;
    if (!lists->deaths_by_position) {
        order->nodes.clear();
        order->freqs.clear();
        return false;
    }
    size_t count = lists->cur_nodes.size();
    size_t total = count + lists->deaths.size();
    order->nodes.resize(total);
    order->freqs.resize(total);
    Peak **nodes = order->nodes.data();
    float *freqs = order->freqs.data();
    size_t out = 0;
    size_t d = 0;
    for (size_t at = 0; at <= count; at++) {
        while (d < lists->deaths.size() && static_cast<size_t>(lists->death_before[d]) == at) {
            nodes[out] = lists->deaths[d];
            freqs[out++] = lists->deaths[d++]->freq;
        }
        if (at < count) {
            nodes[out] = lists->cur_nodes[at];
            freqs[out++] = lists->cur_freqs[at];
        }
    }
    return true;
}

void previous_order(const LinkIndex *index, std::vector<Peak *> *order)
{
    const StepLists *lists = &index->lists;
    size_t count = lists->prev_nodes.size();
    order->resize(count + lists->births.size());
    Peak **nodes = order->data();
    size_t out = 0;
    size_t b = 0;
    for (size_t k = 0; k <= count; k++) {
        for (int32_t i = 0; i < lists->births_after[k]; i++)
            nodes[out++] = lists->births[b++];
        if (k < count)
            nodes[out++] = lists->prev_nodes[k];
    }
}

void revive_all(LinkIndex *index)
{
    fill_positions(&index->match.live);
    // Every position before a run's hint lies at or below the one before it.
    for (MatchRun &run : index->match.runs)
        run.guard = run.hint - 1;
}

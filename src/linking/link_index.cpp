// Building the index of a frame step's lists and keeping its sets.
#include "linking/link_index.h"

#include <cmath>

static void index_previous(LinkIndex *index, FrameList *previous, ListOrder *order)
{
    index->previous = previous;
    index->prev_nodes.clear();
    index->prev_freqs.clear();
    index->prev_unmatched = true;
    if (order != nullptr) {
        index->prev_nodes.swap(order->nodes);
        index->prev_freqs.swap(order->freqs);
    } else {
        for (Peak *p = previous->next; p != nullptr; p = p->next) {
            index->prev_nodes.push_back(p);
            index->prev_freqs.push_back(p->freq);
            if (p->fmatch != nullptr)
                index->prev_unmatched = false;
        }
    }
    index->births_after.assign(index->prev_nodes.size() + 1, 0);
    index->births.clear();
}

static void index_current(LinkIndex *index, FrameList *current, const std::vector<Peak *> *order)
{
    index->current = current;
    index->cur_nodes.clear();
    if (order != nullptr) {
        index->cur_nodes.assign(order->begin(), order->end());
    } else {
        for (Peak *q = current->next; q != nullptr; q = q->next)
            index->cur_nodes.push_back(q);
    }
    index->cur_freqs.clear();
    index->finite_nodes.clear();
    index->finite_freqs.clear();
    index->runs.clear();
    index->deaths.clear();
    index->death_before.clear();
    index->deaths_by_position = true;
    index->matched_at_start = false;
    index->sets_exact = true;
    index->cur_last = index->cur_nodes.empty() ? current : index->cur_nodes.back();
    bool any_nan = false;
    int32_t at = 0;      // position in the matching view
    float last = 0.0f;   // the frequency before it
    for (size_t i = 0; i < index->cur_nodes.size(); i++) {
        Peak *q = index->cur_nodes[i];
        index->cur_freqs.push_back(q->freq);
        if (q->bmatch != nullptr)
            index->matched_at_start = true;
        if (std::isnan(q->freq)) {
            if (!any_nan) {
                index->finite_nodes.assign(index->cur_nodes.begin(), index->cur_nodes.begin() + i);
                index->finite_freqs.assign(index->cur_freqs.begin(), index->cur_freqs.begin() + i);
                any_nan = true;
            }
            continue;
        }
        if (any_nan) {
            index->finite_nodes.push_back(q);
            index->finite_freqs.push_back(q->freq);
        }
        if (at == 0 || q->freq < last)
            index->runs.push_back({at, at, at});
        index->runs.back().end = ++at;
        last = q->freq;
    }
    index->nodes = any_nan ? index->finite_nodes.data() : index->cur_nodes.data();
    index->freqs = any_nan ? index->finite_freqs.data() : index->cur_freqs.data();
    index->count = at;
    if (index->matched_at_start) {
        revive_all(index);
        return;
    }
    size_t n = static_cast<size_t>(at);
    clear_positions(&index->live, at);
    fill_positions(&index->live);
    index->free.assign((n + 63) / 64, ~0ull);
    if (n % 64 != 0)
        index->free.back() = (1ull << (n % 64)) - 1;
    index->held_words.assign((n + 4095) / 4096, 0);
    index->partners.assign(n, nullptr);
}

void index_lists(LinkIndex *index, FrameList *previous, FrameList *current, ListOrder *previous_order,
                 const std::vector<Peak *> *current_order)
{
    index_previous(index, previous, previous_order);
    index_current(index, current, current_order);
}

bool current_order(const LinkIndex *index, ListOrder *order)
{
    order->nodes.clear();
    order->freqs.clear();
    if (!index->deaths_by_position)
        return false;
    size_t d = 0;
    for (size_t at = 0; at <= index->cur_nodes.size(); at++) {
        while (d < index->deaths.size() && static_cast<size_t>(index->death_before[d]) == at) {
            order->nodes.push_back(index->deaths[d]);
            order->freqs.push_back(index->deaths[d++]->freq);
        }
        if (at < index->cur_nodes.size()) {
            order->nodes.push_back(index->cur_nodes[at]);
            order->freqs.push_back(index->cur_freqs[at]);
        }
    }
    return true;
}

void previous_order(const LinkIndex *index, std::vector<Peak *> *order)
{
    order->clear();
    size_t b = 0;
    for (size_t k = 0; k <= index->prev_nodes.size(); k++) {
        for (int32_t i = 0; i < index->births_after[k]; i++)
            order->push_back(index->births[b++]);
        if (k < index->prev_nodes.size())
            order->push_back(index->prev_nodes[k]);
    }
}

void revive_all(LinkIndex *index)
{
    int32_t n = index->count;
    clear_positions(&index->live, n);
    fill_positions(&index->live);
    index->free.assign((static_cast<size_t>(n) + 63) / 64, 0);
    index->held_words.assign((static_cast<size_t>(n) + 4095) / 4096, 0);
    index->partners.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; i++) {
        Peak *partner = index->nodes[i]->bmatch;
        if (partner != nullptr)
            mark_held(index, i, partner);
        else
            mark_free(index, i);
    }
}

int32_t next_held(const LinkIndex *index, int32_t from, int32_t limit)
{
    if (from >= limit)
        return limit;
    const uint64_t *live = index->live.words.data();
    const uint64_t *free = index->free.data();
    size_t w = static_cast<size_t>(from) >> 6;
    uint64_t bits = live[w] & ~free[w] & (~0ull << (from & 63));
    if (bits == 0) {
        // The next word with such a node, from the summary of words.
        size_t words = index->free.size();
        size_t next = w + 1;
        for (;;) {
            if (next >= words || static_cast<int64_t>(next << 6) >= limit)
                return limit;
            uint64_t summary = index->held_words[next >> 6] & (~0ull << (next & 63));
            if (summary != 0) {
                w = (next & ~63ull) | static_cast<size_t>(lowest_bit(summary));
                break;
            }
            next = (next | 63) + 1;
        }
        bits = live[w] & ~free[w];
    }
    int32_t at = static_cast<int32_t>((w << 6) | static_cast<size_t>(lowest_bit(bits)));
    return at < limit ? at : limit;
}

int32_t next_free(const LinkIndex *index, int32_t i)
{
    const size_t words = index->free.size();
    size_t w = static_cast<size_t>(i) >> 6;
    if (w >= words)
        return index->count;
    uint64_t bits = index->free[w] & (~0ull << (i & 63));
    while (bits == 0) {
        if (++w >= words)
            return index->count;
        bits = index->free[w];
    }
    return static_cast<int32_t>((w << 6) | static_cast<size_t>(lowest_bit(bits)));
}

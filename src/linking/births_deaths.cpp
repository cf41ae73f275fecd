// Births and deaths from the step's index, with the result of the plain
// passes of births_deaths_plain.cpp. A failed allocation ends the run.
#include "linking/births_deaths.h"

#include "linking/phase.h"
#include "linking/shared_rules.h"

static Peak *new_fast_track_end(float freq, float phase, NodePool *pool)
{
    Peak *node = new_track_end(freq, phase, pool);
    wrap_phase_fast(&node->phase);
    return node;
}

// Each death goes before the first node of the current list above its
// frequency, or at the end. No node up to the death placed last lies above
// that death's frequency, so when the next death's frequency is not lower the
// search may start right after it, and the nodes from there on are those of
// the indexed list from the node that death went before: the search runs over
// their frequencies. Otherwise it starts at the head again and follows the
// list, and so do the searches after it.
void add_deaths_fast(LinkIndex *index, double dt, NodePool *pool)
{
    const float *freqs = index->lists.cur_freqs.data();
    const int32_t count = static_cast<int32_t>(index->lists.cur_nodes.size());
    Peak *tail = index->lists.cur_last;
    Peak *last_death = nullptr;
    int32_t before = 0;       // the position last_death went before; count for the end
    bool by_position = true;  // the searches still run over the indexed list
    const size_t prev_count = index->lists.prev_nodes.size();
    for (size_t k = 0; k < prev_count; k++) {
        Peak *p = index->lists.prev_nodes[k];
        prefetch_ahead(index->lists.prev_nodes.data(), prev_count, k);
        if (!gets_death(p))   // D1
            continue;
        Peak *x = new_fast_track_end(p->freq, death_phase(p->phase, p->freq, dt), pool);
        x->bmatch = p;
        p->fmatch = x;
        bool rising = last_death != nullptr && x->freq >= last_death->freq;
        if (!rising)
            before = 0;
        if (rising && !by_position) {
            place_death_after(last_death, x);
        } else if (rising || last_death == nullptr) {
            while (before < count && !death_goes_before(freqs[before], x->freq))   // D3
                before++;
            if (before < count)
                insert_before(x, index->lists.cur_nodes[before]);
            else
                insert_after(x, tail);
            index->lists.deaths.push_back(x);
            index->lists.death_before.push_back(before);
        } else {
            place_death_after(index->lists.current, x);
            by_position = false;
            index->lists.deaths_by_position = false;
        }
        if (x->next == nullptr)
            tail = x;
        last_death = x;
    }
}

// The cursor never moves back: each birth goes after the last node, from the
// cursor on, of frequency not above its own. The nodes after a birth are those
// of the indexed list after the cursor's place, so the cursor steps over the
// indexed nodes.
void add_births_fast(LinkIndex *index, double dt, NodePool *pool)
{
    Peak *const *prev = index->lists.prev_nodes.data();
    const float *prev_freqs = index->lists.prev_freqs.data();
    const int32_t count = static_cast<int32_t>(index->lists.prev_nodes.size());
    int32_t at = 0;   // the cursor stands before prev[at]
    Peak *cursor = index->lists.previous;
    auto bear = [&](Peak *q) {
        while (at < count && birth_passes(prev_freqs[at], q->freq)) {   // B3
            prefetch_ahead(prev, static_cast<size_t>(count), static_cast<size_t>(at));
            cursor = prev[at++];
        }
        Peak *y = new_fast_track_end(q->freq, birth_phase(q->phase, q->freq, dt), pool);
        y->fmatch = q;
        q->bmatch = y;
        insert_after(y, cursor);
        cursor = y;
        index->lists.births_after[at]++;
        index->lists.births.push_back(y);
    };
    // B1: the matching's partners name the current nodes without a
    // predecessor; the deaths, which have one, are not indexed.
    for (int32_t j = 0; j < index->lists.cur_count; j++)
        if (is_free(index, j))
            bear(index->lists.cur_nodes[j]);
}

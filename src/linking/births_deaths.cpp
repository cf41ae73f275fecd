// Births and deaths. A failed allocation ends the run.
#include "linking/births_deaths.h"

#include <cstdio>
#include <cstdlib>

#include "linking/phase.h"

static Peak *new_track_end(float freq, float phase)
{
    Peak *node = new_zero_peak(freq, phase);
    if (node == nullptr) {
        std::printf("peakptr[1] alloc error!\n");
        std::exit(1);
    }
    wrap_phase(&node->phase);
    return node;
}

// Inserts x before the first node after `from` whose frequency is strictly
// greater than x's, or at the end of the list.
static void place_death(Peak *from, Peak *x)
{
    Peak *last = from;
    for (Peak *q = from->next; q != nullptr; q = q->next) {
        if (q->freq > x->freq) {
            insert_before(x, q);
            return;
        }
        last = q;
    }
    insert_after(x, last);
}

// Each death goes before the first node of the current list above its
// frequency. No node up to the death placed last lies above that death's
// frequency, so when the next death's frequency is not lower the search may
// start right after it; otherwise it starts at the head again.
void add_deaths(FrameList *previous, FrameList *current, double dt)
{
    Peak *last_death = nullptr;
    for (Peak *p = previous->next; p != nullptr; p = p->next) {
        if (p->fmatch != nullptr || p->amp == 0.0f)
            continue;
        Peak *x = new_track_end(p->freq, death_phase(p->phase, p->freq, dt));
        x->bmatch = p;
        p->fmatch = x;
        bool after_last = last_death != nullptr && x->freq >= last_death->freq;
        place_death(after_last ? last_death : current, x);
        last_death = x;
    }
}

void add_births(FrameList *previous, FrameList *current, double dt)
{
    Peak *cursor = previous;
    for (Peak *q = current->next; q != nullptr; q = q->next) {
        if (q->bmatch != nullptr)
            continue;
        while (cursor->next != nullptr && cursor->next->freq <= q->freq)
            cursor = cursor->next;
        Peak *y = new_track_end(q->freq, birth_phase(q->phase, q->freq, dt));
        y->fmatch = q;
        q->bmatch = y;
        insert_after(y, cursor);
        cursor = y;
    }
}

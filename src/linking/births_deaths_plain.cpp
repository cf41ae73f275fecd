// Births and deaths as their rules read: each death searches the current
// list from its first node, each birth moves a cursor along the previous
// list that never moves back. The reference of births_deaths.cpp.
#include <cstdio>
#include <cstdlib>

#include "linking/births_deaths.h"
#include "linking/phase.h"
#include "linking/shared_rules.h"
#include "texts/converter_texts.h"

// A zero-amplitude node of the given frequency and phase, wrapped. A failed
// allocation ends the run.
static Peak *new_track_end(float freq, float phase)
{
    Peak *node = new_zero_peak(freq, phase);
    if (node == nullptr) {
        std::printf(TEXT_TRACK_END_ALLOC_ERROR);
        std::exit(1);
    }
    wrap_phase(&node->phase);
    return node;
}

// D3: inserts x before the first node of list whose frequency is strictly
// greater than x's, or at the end of the list.
static void place_death(FrameList *list, Peak *x)
{
    Peak *last = list;
    for (Peak *q = list->next; q != nullptr; q = q->next) {
        if (death_goes_before(q->freq, x->freq)) {
            insert_before(x, q);
            return;
        }
        last = q;
    }
    insert_after(x, last);
}

void add_deaths(FrameList *previous, FrameList *current, double dt)
{
    for (Peak *p = previous->next; p != nullptr; p = p->next) {
        if (!gets_death(p))   // D1
            continue;
        Peak *x = new_track_end(p->freq, death_phase(p->phase, p->freq, dt));
        x->bmatch = p;
        p->fmatch = x;
        place_death(current, x);
    }
}

void add_births(FrameList *previous, FrameList *current, double dt)
{
    Peak *cursor = previous;
    for (Peak *q = current->next; q != nullptr; q = q->next) {
        if (!gets_birth(q))   // B1
            continue;
        while (cursor->next != nullptr && birth_passes(cursor->next->freq, q->freq))   // B3
            cursor = cursor->next;
        Peak *y = new_track_end(q->freq, birth_phase(q->phase, q->freq, dt));
        y->fmatch = q;
        q->bmatch = y;
        insert_after(y, cursor);
        cursor = y;
    }
}

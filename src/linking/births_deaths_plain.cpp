// Births and deaths as their rules read: each death searches the current
// list from its first node, each birth moves a cursor along the previous
// list that never moves back. The reference of births_deaths.cpp.
#include "linking/births_deaths.h"
#include "linking/phase.h"
#include "linking/shared_rules.h"

// A zero-amplitude node of the given frequency and phase, wrapped.
static Peak *new_plain_track_end(float freq, float phase)
{
    Peak *node = new_track_end(freq, phase);
    wrap_phase(&node->phase);
    return node;
}

void add_deaths(FrameList *previous, FrameList *current, double dt)
{
    for (Peak *p = previous->next; p != nullptr; p = p->next) {
        if (!gets_death(p->fmatch != nullptr, p->amp))   // D1
            continue;
        Peak *x = new_plain_track_end(p->freq, death_phase(p->phase, p->freq, dt));
        x->bmatch = p;
        p->fmatch = x;
        place_death_after(current, x);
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
        Peak *y = new_plain_track_end(q->freq, birth_phase(q->phase, q->freq, dt));
        y->fmatch = q;
        q->bmatch = y;
        insert_after(y, cursor);
        cursor = y;
    }
}

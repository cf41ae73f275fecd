// Peak matching as its rules read: every previous node p, in list order,
// walks the current list from its first node; each candidate q within the
// window goes through the rule table of consider_candidate, and the walk
// ends at the first node that is neither a candidate nor at or below fp.
// This is the reference of the fast matching in matching.cpp.
#include "linking/matching.h"

void match_peaks(FrameList *previous, FrameList *current, double dt)
{
    for (Peak *p = previous->next; p != nullptr; p = p->next) {
        double fp = p->freq;
        double window = match_window(fp, dt);
        for (Peak *q = current->next; q != nullptr; q = q->next) {
            double d = node_distance(p, q);
            if (is_candidate(d, window))           // W1
                consider_candidate(p, q, d);
            else if (ends_scan(q->freq, fp))       // S1
                break;
        }
    }
}

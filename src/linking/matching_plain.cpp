// Peak matching as its rules read: every previous node p, in list order,
// walks the current list from its first node; each candidate q within the
// window goes through the rule table of consider_candidate, and the walk
// ends at the first node that is neither a candidate nor at or below fp.
// This is the reference of the fast matching in matching.cpp.
#include <cmath>

#include "linking/matching.h"

static double distance(const Peak *a, const Peak *b)
{
    return std::fabs(static_cast<double>(a->freq) - static_cast<double>(b->freq));
}

static void pair_nodes(Peak *p, Peak *q)
{
    p->fmatch = q;
    q->bmatch = p;
}

// The rule table for a candidate pair at distance d, pf being p's present
// partner and qb q's:
//   p has pf: pf strictly closer to p than d         -> nothing changes
//             else q has qb strictly closer than d   -> nothing changes
//             else free pf (and qb), link p and q
//   p free, q has qb: qb strictly closer than d      -> nothing changes
//                     else free qb, link p and q
//   both free: link p and q when fq > ref, where ref is the forward match's
//              frequency of p's lower neighbour, or that neighbour's own
//              frequency when it has none (0 for the head).
void consider_candidate(Peak *p, Peak *q, double d)
{
    Peak *pf = p->fmatch;
    Peak *qb = q->bmatch;

    if (pf != nullptr) {
        if (distance(p, pf) < d)
            return;
        if (qb != nullptr) {
            if (distance(q, qb) < d)
                return;
            qb->fmatch = nullptr;
        }
        pf->bmatch = nullptr;
        pair_nodes(p, q);
        return;
    }
    if (qb != nullptr) {
        if (distance(q, qb) < d)
            return;
        qb->fmatch = nullptr;
        pair_nodes(p, q);
        return;
    }
    const Peak *lower = p->prev;
    double ref = lower->fmatch != nullptr ? lower->fmatch->freq : lower->freq;
    if (q->freq > ref)
        pair_nodes(p, q);
}

void match_peaks(FrameList *previous, FrameList *current, double dt)
{
    for (Peak *p = previous->next; p != nullptr; p = p->next) {
        double fp = p->freq;
        double window = 2.0 * MATCH_WINDOW_FACTOR * fp * dt;
        for (Peak *q = current->next; q != nullptr; q = q->next) {
            double d = distance(p, q);
            if (d <= window)
                consider_candidate(p, q, d);
            else if (q->freq > fp)
                break;
        }
    }
}

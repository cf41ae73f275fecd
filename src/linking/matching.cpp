// Peak matching. Each previous node scans the current list from its start; a
// candidate pair replaces an existing partner unless that partner is strictly
// closer, and two free nodes are paired only above the forward match of the
// previous node's lower neighbour.
#include "linking/matching.h"

#include <cmath>

static double distance(const Peak *a, const Peak *b)
{
    return std::fabs(static_cast<double>(a->freq) - static_cast<double>(b->freq));
}

static void pair_nodes(Peak *p, Peak *q)
{
    p->fmatch = q;
    q->bmatch = p;
}

// Applies the pairing rules to the candidates p and q at distance d.
static void consider_candidate(Peak *p, Peak *q, double d)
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

// The literal linking: each previous node scans the current list from its
// head, each death searches the current list from its head, and the phase of
// a death or birth is brought into [-pi, pi] by single steps of 2 pi.
#include "reference/literal_linking.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "linking/frame_release.h"
#include "linking/matching.h"
#include "linking/phase.h"

namespace {

// Both frequencies are widened to double before the subtraction, so the difference is not rounded
// to float before it is compared with a window or another distance.
double distance(const Peak *a, const Peak *b)
{
    return std::fabs(static_cast<double>(a->freq) - static_cast<double>(b->freq));
}

// Sets both directions of the link but does not release former partners; a caller must first clear
// the pointers that still lead to p or q from elsewhere.
void pair_nodes(Peak *p, Peak *q)
{
    p->fmatch = q;
    q->bmatch = p;
}

// Expects d to lie within p's window already. An existing link of p or q survives only if it is
// strictly shorter than d, so on a tie the new pair wins.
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
            // The displaced node came earlier in the previous list and is not scanned again, so it
            // stays unmatched and is left to literal_add_deaths.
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
    // p is never the list head, so prev exists. With both ends free, q must lie above the match of
    // p's lower neighbour, or above the neighbour itself if unmatched: with a neighbour matched to
    // 120, a q at 115 is refused.
    const Peak *lower = p->prev;
    double ref = lower->fmatch != nullptr ? lower->fmatch->freq : lower->freq;
    if (q->freq > ref)
        pair_nodes(p, q);
}

Peak *new_track_end(float freq, float phase)
{
    Peak *node = new_zero_peak(freq, phase);
    if (node == nullptr) {
        std::printf("peakptr[1] alloc error!\n");
        std::exit(1);
    }
    literal_wrap_phase(&node->phase);
    return node;
}

// Equal frequencies go after those already there, and an empty list takes the node right behind
// its head.
void place_death(FrameList *list, Peak *x)
{
    Peak *last = list;
    for (Peak *q = list->next; q != nullptr; q = q->next) {
        if (q->freq > x->freq) {
            insert_before(x, q);
            return;
        }
        last = q;
    }
    insert_after(x, last);
}

} // namespace

void literal_match_peaks(FrameList *previous, FrameList *current, double dt)
{
    for (Peak *p = previous->next; p != nullptr; p = p->next) {
        double fp = p->freq;
        double window = 2.0 * MATCH_WINDOW_FACTOR * fp * dt;
        for (Peak *q = current->next; q != nullptr; q = q->next) {
            double d = distance(p, q);
            // The break relies on ascending frequencies. With fp 100 and a window of 10, a q at 80
            // is passed over, 95 is considered and 111 ends the scan.
            if (d <= window)
                consider_candidate(p, q, d);
            else if (q->freq > fp)
                break;
        }
    }
}

void literal_add_deaths(FrameList *previous, FrameList *current, double dt)
{
    for (Peak *p = previous->next; p != nullptr; p = p->next) {
        // An unmatched node of zero amplitude gets no death, so a track that has ended is not
        // ended again.
        if (p->fmatch != nullptr || p->amp == 0.0f)
            continue;
        Peak *x = new_track_end(p->freq, death_phase(p->phase, p->freq, dt));
        x->bmatch = p;
        p->fmatch = x;
        place_death(current, x);
    }
}

void literal_add_births(FrameList *previous, FrameList *current, double dt)
{
    // The cursor only moves forward, which works because both lists ascend. A birth at 200 between
    // previous nodes at 100 and 300 lands between them.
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

void literal_wrap_phase(float *phase)
{
    // Above 2^27 neighbouring floats are 16 apart, so a step of 2 pi would round back to the same
    // value and the loops would not end. An infinity becomes NaN here, which fails both loop
    // conditions.
    if (std::isinf(*phase) || std::fabs(*phase) > 134217728.0)
        *phase = static_cast<float>(std::remainder(static_cast<double>(*phase), TWO_PI));
    while (*phase < -PI)
        *phase = static_cast<float>(*phase + TWO_PI);
    while (*phase > PI)
        *phase = static_cast<float>(*phase - TWO_PI);
}

int literal_link_frame(FrameList *previous, FrameList *current, double dt, FrameWriter *writer)
{
    // The order matters: deaths are found by the fmatch that matching leaves null, and each death
    // carries a bmatch so that the births pass over it.
    literal_match_peaks(previous, current, dt);
    literal_add_deaths(previous, current, dt);
    literal_add_births(previous, current, dt);
    return release_frame(previous, writer);
}

int literal_finish_tracks(FrameList *last, double dt, FrameWriter *writer)
{
    if (last->bmatch == nullptr)
        return 0;
    // Linking against an empty list leaves nothing to match, so each open track of nonzero
    // amplitude gets its death in closing.
    FrameList *closing = new_frame_list(last);
    if (closing == nullptr) {
        std::printf("peakptr[0] alloc error!\n");
        std::exit(1);
    }
    int written = literal_link_frame(last, closing, dt, writer);
    release_frame(closing, writer);
    write_mq_frame(writer, closing, check_links(closing));
    return written + 2;
}

// The rules' steps on node lists, written on the predicates of
// shared_rules.h: the rule table of one candidate pair, the making and
// placing of deaths and births, the link numbering and the link checks, run
// by the plain path; and the reports of the link checks, which both paths
// print.
#include "linking/shared_rules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "texts/converter_texts.h"

double node_distance(const Peak *a, const Peak *b)
{
    // Both frequencies are widened before subtracting, so the difference is not rounded to single
    // precision before ties are judged.
    return std::fabs(static_cast<double>(a->freq) - static_cast<double>(b->freq));
}

// For p at 100 with partner 97 and a free q at 102, D is 2; 3 < 2 is false, so 97 is freed and p
// takes q. In match_peaks a freed qb comes from an earlier p and is not walked again, while a
// freed pf stays open to later ones.
void consider_candidate(Peak *p, Peak *q, double d)
{
    Peak *pf = p->fmatch;
    Peak *qb = q->bmatch;

    if (pf != nullptr) {
        if (partner_stays(node_distance(p, pf), d))
            return;                                        // M1
        if (qb != nullptr) {
            if (partner_stays(node_distance(q, qb), d))
                return;                                    // M2
            // Only the displaced partners' pointers need clearing, as link_nodes overwrites those
            // of p and q.
            qb->fmatch = nullptr;                          // M3
        }
        pf->bmatch = nullptr;                              // M3, M4
        link_nodes(p, q);
        return;
    }
    if (qb != nullptr) {
        if (partner_stays(node_distance(q, qb), d))
            return;                                        // M5
        qb->fmatch = nullptr;                              // M6
        link_nodes(p, q);
        return;
    }
    // p is never a head, so p->prev exists. With a lower neighbour at 200 matched to 210, a q at
    // 205 is refused; were that neighbour unmatched, ref would be 200 and q would be linked.
    if (free_pair_links(q->freq, free_pair_ref(p->prev->fmatch != nullptr ? &p->prev->fmatch->freq : nullptr, p->prev->freq)))
        link_nodes(p, q);                                  // M7; else M8
}

Peak *new_track_end(float freq, float phase)
{
    Peak *node = new_zero_peak(freq, phase);
    if (node == nullptr) {
        std::printf(TEXT_TRACK_END_ALLOC_ERROR);
        std::exit(1);
    }
    return node;
}

void place_death_after(Peak *from, Peak *x)
{
    // from itself is never compared, and it stays the insertion point when nothing follows it,
    // which covers an empty list.
    Peak *last = from;
    for (Peak *q = from->next; q != nullptr; q = q->next) {
        if (death_goes_before(q->freq, x->freq)) {
            insert_before(x, q);
            return;
        }
        last = q;
    }
    insert_after(x, last);
}

// This writes into the preceding frame's nodes, not into list's own. Deaths and births must
// already be placed, because a later insertion would shift the positions. A node that nothing
// continues keeps the link it had, 0 from new_node.
void number_links(FrameList *list)
{
    long position = 0;
    for (Peak *node = list->next; node != nullptr; node = node->next) {
        position++;
        if (node->bmatch != nullptr)
            node->bmatch->link = link_at(position);
    }
}

void print_link_anomaly(int16_t link, int16_t linka)
{
    std::printf(TEXT_LINK_ANOMALY, link, linka);
}

void print_missing_link(const MissingLinkReport &r)
{
    std::printf(TEXT_NO_FORWARD_MATCH);
    if (r.has_forward) {
        std::printf(TEXT_FMATCH_NOT_NULL);
        std::printf(TEXT_MATCH_TO, static_cast<double>(r.forward_freq));
        if (r.has_forward_back)
            std::printf(TEXT_MATCHED_BACK, static_cast<double>(r.forward_back_freq));
    }
    std::printf(TEXT_PREV_LINK, r.prev_link, static_cast<double>(r.prev_freq), static_cast<double>(r.freq));
    if (r.has_next)
        std::printf(TEXT_NEXT_LINK, r.next_link, static_cast<double>(r.next_freq));
}

// The node's own link is returned even after a report, so each node is judged against its direct
// predecessor: in 3, 2, 3 only the 2 is an anomaly. With nonzero amplitude, link 0 draws both
// reports when linka is 0 or more.
int16_t check_node_link(const Peak *q, int16_t linka)
{
    if (is_link_anomaly(q->link, linka, q->amp))   // K1
        print_link_anomaly(q->link, linka);
    if (lacks_forward_link(q->link, q->amp)) {   // K2
        const Peak *f = q->fmatch;
        const Peak *fb = f != nullptr ? f->bmatch : nullptr;
        print_missing_link({q->freq, f != nullptr, f != nullptr ? f->freq : 0.0f, fb != nullptr,
                            fb != nullptr ? fb->freq : 0.0f, q->prev->link, q->prev->freq, q->next != nullptr,
                            q->next != nullptr ? q->next->link : int16_t{0}, q->next != nullptr ? q->next->freq : 0.0f});
    }
    return q->link;
}

size_t check_links(FrameList *list)
{
    // A fresh head has link 0, so a first node with link 1 passes.
    int16_t linka = list->link;
    size_t count = 0;
    for (Peak *q = list->next; q != nullptr; q = q->next) {
        linka = check_node_link(q, linka);
        count++;
    }
    return count;
}

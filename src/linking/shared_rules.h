// What the plain and the fast linking share: each rule of matching, births,
// deaths, link numbering and link checks written once, as a predicate both
// paths call, and the reports of the link checks; beside them the rules'
// steps on node lists that the plain path runs (the rule table of one
// candidate pair, the link numbering of a list and the link checks). A
// change to a predicate changes both paths.
//
// The rules, by ID; the tests in tests/linking_rules_tests.cpp hold one case
// each.
//   W1  p and q are candidates when their distance D is at most the window
//       2 x MATCH_WINDOW_FACTOR x fp x dt, taken at p's frequency.
//   S1  every previous node p, in list order, walks the current list from its
//       first node; a node that is not a candidate ends the walk when it lies
//       above fp, and is passed over otherwise.
//   The table of a candidate pair p, q at distance D, pf being p's present
//   partner and qb q's:
//   M1  p has pf, pf strictly closer to p than D: nothing changes.
//   M2  p has pf not closer, q has qb strictly closer to q than D: nothing.
//   M3  p has pf not closer, q has qb not closer: free pf and qb, link p, q.
//   M4  p has pf not closer, q is free: free pf, link p and q.
//   M5  p is free, q has qb strictly closer than D: nothing changes.
//   M6  p is free, q has qb not closer: free qb, link p and q.
//   M7  both free, fq above ref: link p and q.
//   M8  both free, fq at or below ref: nothing changes.
//   R1  ref is the frequency of the forward match of p's lower neighbour, or
//       that neighbour's own frequency when it has none (0 for the head).
//   D1  a previous node without a forward match and of nonzero amplitude gets
//       a death; a node of amplitude 0 gets none.
//   D2  a death's phase is p's phase - fp x dt x 2 pi, wrapped.
//   D3  a death goes before the first node of the current list above its
//       frequency, searched from the list's first node every time, else at
//       the end.
//   B1  a current node without a backward match gets a birth, whatever its
//       amplitude.
//   B2  a birth's phase is q's phase + fq x dt x 2 pi, wrapped.
//   B3  a birth goes right after a cursor that starts at the previous head and
//       moves on over the nodes of frequency at or below the birth's, never
//       back.
//   N1  a node's backward match gets as link the node's 1-based position in
//       its list, every node counted; a position beyond 16 bits gives 0.
//   K1  a node of nonzero amplitude whose link is not above the link of the
//       node before it is reported as a link anomaly.
//   K2  a node of nonzero amplitude with link 0 is reported as having no
//       forward match.
//   The ties:
//   T1  a distance equal to the window is a candidate (W1).
//   T2  p's partner at a distance equal to D gives way (M1 against M4).
//   T3  q's partner at a distance equal to D gives way (M5 against M6, M2
//       against M3).
//   T4  two free nodes with fq equal to ref stay apart (M8).
//   T5  a death goes after every node of its own frequency (D3).
//   T6  a birth goes after every previous node of its own frequency (B3).
//   The scan in one pass, on lists of frequencies that never fall, by which
//   each previous node p visits few current nodes; L is p's lower neighbour
//   and qL its partner when p's scan begins:
//   O1  both lists ascend (every frequency at or above the one before it);
//       other lists, as a frame of several matrices gives, are scanned by
//       their ascending runs.
//   O2  of the current nodes at or below L's frequency, only qL can change
//       anything for p, and only when fp equals L's frequency (T3); every
//       other one is held by a partner strictly closer to it, or free and at
//       or below ref (M8) while p is free.
//   O3  when qL lies above L's frequency, the current nodes from the first
//       one above L up to qL are free and at or below ref (M8): p's scan
//       goes on from qL.
//   O4  above fp, p's scan ends at the first node that is not a candidate
//       (S1) or that lies farther from p than p's partner (M1); there no
//       node's partner is strictly closer to it than p (M2, M5 never hold).
//   O5  once p's scan is over, the first current node not passed by fp
//       (O2) is the first above fp: the node p's death goes before (D3,
//       T5), so the one pass places the deaths.
#ifndef TRACKWELD_LINKING_SHARED_RULES_H
#define TRACKWELD_LINKING_SHARED_RULES_H

#include <cstddef>
#include <cstdint>

#include "linking/peak.h"

// The match window factor of W1.
constexpr double MATCH_WINDOW_FACTOR = 21.182;

// W1: the window's half-width at the previous frequency fp.
inline double match_window(double fp, double dt)
{
    return 2.0 * MATCH_WINDOW_FACTOR * fp * dt;
}

// W1, T1: a pair at distance d is a candidate.
inline bool is_candidate(double d, double window)
{
    return d <= window;
}

// S1: a node at fq that is not a candidate ends the scan of p at fp.
inline bool ends_scan(double fq, double fp)
{
    return fq > fp;
}

// M1, M2, M5 (T2, T3): a present partner at partner_distance stays against a
// candidate at distance d.
inline bool partner_stays(double partner_distance, double d)
{
    return partner_distance < d;
}

// M7, M8 (T4): two free nodes are linked when q's frequency lies above ref.
inline bool free_pair_links(double fq, double ref)
{
    return fq > ref;
}

// R1: the reference of M7 and M8 for the previous node above a lower
// neighbour of frequency lower_freq whose forward match has the frequency
// at match_freq, null when it has none.
inline double free_pair_ref(const float *match_freq, double lower_freq)
{
    return match_freq != nullptr ? *match_freq : lower_freq;
}

// O1: a frequency f after before keeps a list ascending.
inline bool ascends(float before, float f)
{
    return f >= before;
}

// O2: a current node at fq lies at or below the previous frequency f, so
// that once the scan of a node at f is over it is passed for the next.
inline bool passed_by(double fq, double f)
{
    return fq <= f;
}

// O2, T3: the lower neighbour's partner, at or below the neighbour, can be
// taken by p at fp.
inline bool lower_partner_contested(double fp, double lower_freq)
{
    return fp == lower_freq;
}

// D1: a previous node of amplitude amp, with or without a forward match,
// that gets a death.
inline bool gets_death(bool matched, float amp)
{
    return !matched && amp != 0.0f;
}

// D3, T5: a death of frequency fx goes before a node of frequency f.
inline bool death_goes_before(float f, float fx)
{
    return f > fx;
}

// B1: a current node that gets a birth.
inline bool gets_birth(const Peak *q)
{
    return q->bmatch == nullptr;
}

// B3, T6: the cursor of a birth of frequency fq moves on over a node of
// frequency f.
inline bool birth_passes(float f, float fq)
{
    return f <= fq;
}

// N1: the link that gives the 1-based position.
inline int16_t link_at(long position)
{
    return position <= INT16_MAX ? static_cast<int16_t>(position) : 0;
}

// A death's or birth's node: amplitude 0, the frequency and phase given (not
// yet wrapped). A failed allocation ends the run.
Peak *new_track_end(float freq, float phase);

// D3: inserts the death x before the first node after from whose frequency
// is above x's, or at the end of the list.
void place_death_after(Peak *from, Peak *x);

// Links p and q: p's forward match is q, q's backward match p.
inline void link_nodes(Peak *p, Peak *q)
{
    p->fmatch = q;
    q->bmatch = p;
}

// The distance of two nodes, in double precision.
double node_distance(const Peak *a, const Peak *b);

// M1 to M8 for the candidates p and q at distance d.
void consider_candidate(Peak *p, Peak *q, double d);

// N1: sets the link of every node's backward match to the node's position in
// list.
void number_links(FrameList *list);

// K1: a node of link link and amplitude amp after a node of link linka is
// a link anomaly.
inline bool is_link_anomaly(int16_t link, int16_t linka, float amp)
{
    return link <= linka && amp != 0.0f;
}

// K2: a node of link link and amplitude amp is reported as having no
// forward match.
inline bool lacks_forward_link(int16_t link, float amp)
{
    return link == 0 && amp != 0.0f;
}

// K1, K2 at once, as the fast path's writing checks a list before it looks
// at the reports: a node of link link after a node of link linka, whose
// amplitude has the bits amp_bits, is reported by K1 or K2. No link is
// negative, so every node K2 reports (link 0) K1 reports too; and an
// amplitude is nonzero exactly when a bit other than its sign is set.
inline bool link_reported(int16_t link, int16_t linka, uint32_t amp_bits)
{
    return link <= linka && (amp_bits & 0x7FFFFFFFu) != 0;
}

// What the report of a node without a forward link tells: the node's
// frequency, its forward match's and that one's backward match's (when they
// are there), and the link and frequency of the node before it (the head's
// 0 and 0 for the first) and after it (when there is one).
struct MissingLinkReport {
    float freq;
    bool has_forward;
    float forward_freq;
    bool has_forward_back;
    float forward_back_freq;
    int16_t prev_link;
    float prev_freq;
    bool has_next;
    int16_t next_link;
    float next_freq;
};

// The reports of K1 and K2.
void print_link_anomaly(int16_t link, int16_t linka);
void print_missing_link(const MissingLinkReport &report);

// K1, K2 for one node q of a node list after a node of link linka.
int16_t check_node_link(const Peak *q, int16_t linka);

// K1, K2: reports link anomalies of a list about to be written and returns
// its number of nodes.
size_t check_links(FrameList *list);

#endif

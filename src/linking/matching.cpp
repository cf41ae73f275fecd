// Peak matching. A candidate pair replaces an existing partner unless that
// partner is strictly closer (M1 to M6), and two free nodes are paired only
// above the forward match of the previous node's lower neighbour (ref; M7,
// M8, R1). The rule IDs are those of shared_rules.h, whose predicates this
// file calls for every rule it applies.
//
// The result is that of the plain scan (match_peaks), in which every previous
// node p walks the current list from its head, applies the rules to every
// candidate, and stops at the first node that is neither a candidate nor at or
// below fp. The fast scans apply the rules to the same candidates in the same
// order, but pass over the nodes for which the rules provably change nothing.
//
// When both lists ascend (O1), as every frame of one matrix gives, one pass
// does (match_in_one_pass). Let L be p's lower neighbour, whose scan has just
// ended, qL its partner, and above the first current node above fL:
//  - A candidate q of p at or below fL is one of L too: the window's lower
//    end fp - w = fp (1 - 42.364 dt) does not fall as fp rises, and where it
//    would (42.364 dt above 1) every lower node is a candidate of both; only
//    within about 1e-8 of 1 can rounding let p reach a node L does not, and
//    such a node lies so far below that the rules leave it alone. And
//    d(p, q) >= d(L, q). Below fL, M1 never held for L, so L took every such
//    q unless q's partner was strictly closer to q than L (then it stays
//    against p: M2, M5), or both were free and q lay at or below L's ref.
//    What L took and gave up is free; the free nodes left lie at or below fL
//    when L ended free, at or below qL when qL is not above fL (L took every
//    node after qL that it could), so at or below p's ref in all cases (M8
//    while p is free, and p stays free over them). Only qL can be taken, at
//    d(p, qL) = d(L, qL), that is fp = fL (O2, T3).
//  - When qL lies above fL, L's scan took and gave up, or left free at or
//    below its own ref, every node from above up to qL: all free and at or
//    below f(qL), p's ref (M8): p's scan goes on from qL (O3).
//  - Above fp, a node's partner lies at or below fp, so is no closer to it
//    than p (M2, M5 never hold), and the distance to p rises along the list:
//    once p's partner is strictly closer than a node it is closer than every
//    later one (M1), and the first node outside the window ends the scan
//    (O4).
// So p visits qL when fp = fL, the nodes from above (or qL) up to fp, and
// those above fp while they can change anything: each current node about
// twice in all. None of this asks for a finite window or frequency: a
// zero, negative or NaN window leaves only equal frequencies or no
// candidates, an infinite one takes every node, and an infinite fp has
// every finite node at distance inf (the same argument holds, with every
// distance of a free p equal) and an infinite one at a NaN distance, never
// a candidate.
//
// Lists that do not ascend are scanned by runs (scan_runs):
//  - In a run of the current list whose frequencies never fall, for a finite
//    fp and window w, the distance to fp falls and then rises along the run,
//    so the run holds first the nodes below the window (the plain scan passes
//    over them), then the candidates, then the nodes above the window (the
//    first of them stops the plain scan). A run's scan begins at its first
//    live node within the window (retired nodes, below, change nothing): from
//    where its previous scan began, passing over the live nodes below the
//    window, while no live node before that place can be within it (the
//    run's guard lies below the window); else the first candidate is
//    searched for.
//  - A current node whose partner is strictly closer to it than d changes
//    nothing. When it lies at or below fp it changes nothing for any later
//    previous node of frequency fp or more either, whose distance to it is no
//    smaller, while its partner stays: and its partner changes only when the
//    node is visited, or when it is the partner of the node scanning, which
//    the scan has visited. Such a node is retired, and every node is revived
//    when the previous frequencies fall. So only nodes with a partner are
//    retired, and the free nodes are all live.
//  - While p is free, a free node at or below ref changes nothing; in a run
//    these come before the first node above ref.
//  - Once p has a partner, a candidate farther from p changes nothing; above
//    fp, neither does any later candidate of its run, whatever its own
//    partner.
// The lists are the step's arrays, and a match is a position: each current
// node's partner in the previous list, each previous node's in the current
// one. Every node of the current list is in the index, since none has a NaN
// frequency, and no node of either list is matched before its scan. In the
// scan by runs, previous nodes of infinite frequency, whose candidates are
// not shaped as above, walk the list plainly.
//
// Rules.LinkingRule (tests/linking_rules_tests.cpp) holds both paths to each
// rule, row and tie on hand-made frames, and tests/mutation/run.sh checks
// that a change of any rule line makes a test fail.
// The differential tests hold this code to match_peaks (matching_plain.cpp):
// Differential.RandomFramePairs, RandomFrameSequences,
// MoreRandomFrameSequences, DenseFramesOfSeveralMatrices and
// DenseInharmonicFrames compare every match and every written byte, and
// Differential.LinkIndexSetsFollowThePartners the index's sets with the
// partners.
#include "linking/matching.h"

#include <cmath>

#include "linking/ascending_search.h"
#include "linking/link_index.h"

// One previous node's scan: its position k, its frequency and window, the
// reference of the rule for two free nodes (fixed while p is free) with a
// position near the first node above it, and p's partner by its position in
// the current list, with its distance.
struct Scan {
    int32_t k;
    double fp;
    double window;
    double ref;
    int32_t ref_hint;
    int32_t partner_at;
    double partner_distance;
};

// W1, S1: neither a candidate within half-width of fp nor above fp: the plain
// scan passes over it.
static bool passed_over(float fq, double fp, double half_width)
{
    double d = std::fabs(fp - static_cast<double>(fq));
    return !is_candidate(d, half_width) && !ends_scan(fq, fp);
}

// W1, S1: not a candidate within half-width of fp and above fp: the plain
// scan stops at it.
static bool stops_scan(float fq, double fp, double half_width)
{
    double d = std::fabs(fp - static_cast<double>(fq));
    return !is_candidate(d, half_width) && ends_scan(fq, fp);
}

// M8: a free node at fq cannot pair with a free p of reference ref.
static bool free_pair_stays_apart(float fq, double ref)
{
    return !free_pair_links(fq, ref);
}

// M2, M5: the candidate at position at, of frequency fq and distance d, has
// a partner strictly closer to it.
static bool q_partner_stays(const LinkIndex *index, int32_t at, double fq, double d)
{
    int32_t b = index->match.partners[at];
    return b >= 0 && partner_stays(std::fabs(fq - static_cast<double>(index->prev_freqs[b])), d);
}

// M1: p has a partner strictly closer than d.
static bool p_partner_stays(const Scan *s, double d)
{
    return s->partner_at >= 0 && partner_stays(s->partner_distance, d);
}

// The rules for a candidate at position at whose own partner, if any, does
// not stay (M2, M5 ruled out) and from which p's partner, if any, does not
// stay (M1 ruled out): p takes it, freeing both former partners (M3, M4,
// M6), unless both are free and it lies at or below ref (M8).
static inline void pair_candidate(LinkIndex *index, Scan *s, int32_t at, double d)
{
    int32_t q_partner = index->match.partners[at];
    if (s->partner_at < 0 && q_partner < 0 && free_pair_stays_apart(index->cur_freqs[at], s->ref))
        return;   // M8
    if (q_partner >= 0)
        index->match.prev_match[q_partner] = -1;   // M3, M6
    if (s->partner_at >= 0)
        mark_free(index, s->partner_at);   // M3, M4
    index->match.prev_match[s->k] = at;
    mark_held(index, at, s->k);
    s->partner_at = at;
    s->partner_distance = d;
}

// M1 to M8 for the candidate at position at, at distance d.
static void consider_candidate_at(LinkIndex *index, Scan *s, int32_t at, double d)
{
    if (q_partner_stays(index, at, index->cur_freqs[at], d))   // M2, M5
        return;
    if (p_partner_stays(s, d))   // M1
        return;
    pair_candidate(index, s, at, d);
}

// Applies the rules to the candidates of run from position first (live, or
// the end of the run) on that may change anything: the nodes not retired,
// except that while p is free, a free node at or below ref cannot pair with
// it (M8); in a run those form a prefix, and only the held nodes among them
// are visited.
static void scan_run(LinkIndex *index, const MatchRun *run, Scan *s, int32_t first)
{
    const float *freqs = index->cur_freqs;
    int32_t above_ref = -1;   // the first position of the run above ref, once needed
    int32_t j = first;
    while (j < run->end) {
        bool free = is_free(index, j);
        if (free && s->partner_at < 0 && free_pair_stays_apart(freqs[j], s->ref)) {
            if (above_ref < 0) {
                double ref = s->ref;
                int32_t hint = s->ref_hint > j ? s->ref_hint : j;
                above_ref = first_failing_near(freqs, j, run->end, hint,
                                               [ref](float fq) { return free_pair_stays_apart(fq, ref); });
            }
            j = next_held(index, j, above_ref);
            if (j == above_ref)
                j = next_position(&index->match.live, above_ref);
            continue;
        }
        double fq = freqs[j];
        double d = std::fabs(s->fp - fq);
        if (!is_candidate(d, s->window))   // W1; past the candidates, S1 ends the scan
            return;
        bool above = ends_scan(fq, s->fp);
        if (q_partner_stays(index, j, fq, d)) {
            // M2, M5; above fp, once M1 holds too, it holds on every later
            // node of the run, which lies at least as far from p.
            if (!above)
                retire(index, j);
            else if (p_partner_stays(s, d))
                return;
        } else if (p_partner_stays(s, d)) {
            // M1
            if (above)
                return;
        } else {
            pair_candidate(index, s, j, d);
        }
        j = next_position(&index->match.live, j + 1);
    }
}

// The first live position of run not passed over for fp and half_width (the
// window, or less once p has a partner), the one from which the run's scan
// begins, or the end of the run. Every node before the hint has been retired
// or lies at or below the guard, so when the guard is passed over the live
// nodes from the hint on are passed over while they are below the window;
// the retired nodes between need no search. Otherwise the window's first
// position is searched for from the hint.
static int32_t first_live_within(LinkIndex *index, MatchRun *run, double fp, double half_width)
{
    const float *freqs = index->cur_freqs;
    const PositionSet *live = &index->match.live;
    int32_t j;
    if (run->guard < run->start || passed_over(freqs[run->guard], fp, half_width)) {
        j = next_position(live, run->hint);
    } else {
        int32_t first = first_failing_near(freqs, run->start, run->end, run->hint,
                                           [fp, half_width](float fq) { return passed_over(fq, fp, half_width); });
        run->guard = first - 1;
        j = next_position(live, first);
    }
    while (j < run->end && passed_over(freqs[j], fp, half_width)) {
        run->guard = j;
        j = next_position(live, j + 1);
    }
    run->hint = j < run->end ? j : run->end;
    return j;
}

static void scan_runs(LinkIndex *index, Scan *s)
{
    double fp = s->fp;
    for (MatchRun &run : index->match.runs) {
        // M1: once p has a partner, candidates farther than it change nothing,
        // so the run is scanned within the half-width of the partner's
        // distance.
        double half_width = p_partner_stays(s, s->window) ? s->partner_distance : s->window;
        float last = index->cur_freqs[run.end - 1];
        if (!passed_over(last, fp, half_width))
            scan_run(index, &run, s, first_live_within(index, &run, fp, half_width));
        if (stops_scan(last, fp, s->window))   // S1
            return;
    }
}

static void scan_plainly(LinkIndex *index, Scan *s)
{
    for (int32_t j = 0; j < index->cur_count; j++) {
        double fq = index->cur_freqs[j];
        double d = std::fabs(s->fp - fq);
        if (is_candidate(d, s->window))           // W1
            consider_candidate_at(index, s, j, d);
        else if (ends_scan(fq, s->fp))            // S1
            break;
    }
}

// The state of one previous node's scan in one pass: its frequency, ref
// (R1), its partner so far by position, and the distance within which a
// node may change anything: the window (W1) while p is free, its partner's
// distance once it has one (M1, T2; a partner lies within the window).
struct OnePassScan {
    double fp;
    double ref;
    int32_t partner_at;
    double limit;
};

// p takes the candidate at position at, of partner q_partner (-1 for none),
// at distance d, freeing both former partners (M3, M4, M6, M7). p's own
// match is set when its scan ends.
static inline void take_one_pass(int32_t *partners, int32_t *prev_match, OnePassScan *s, int32_t k, int32_t at,
                                 int32_t q_partner, double d)
{
    if (q_partner >= 0)
        prev_match[q_partner] = -1;   // M3, M6
    if (s->partner_at >= 0)
        partners[s->partner_at] = -1;   // M3, M4
    partners[at] = k;
    s->partner_at = at;
    s->limit = d;   // M1
}

// W1 and the rules M1 to M8 for previous node k and the current node at
// position at, of frequency fq.
static inline void visit_one_pass(const float *prev_freqs, int32_t *partners, int32_t *prev_match, OnePassScan *s,
                                  int32_t k, int32_t at, double fq)
{
    double d = std::fabs(s->fp - fq);
    if (!is_candidate(d, s->limit))   // W1; M1
        return;
    int32_t q_partner = partners[at];
    if (q_partner >= 0 && partner_stays(std::fabs(fq - static_cast<double>(prev_freqs[q_partner])), d))
        return;   // M2, M5
    if (s->partner_at < 0 && q_partner < 0 && !free_pair_links(fq, s->ref))
        return;   // M8
    take_one_pass(partners, prev_match, s, k, at, q_partner, d);
}

// The scan of two ascending lists (O1) in one pass. above is the first
// current node above the frequency of the lower neighbour L of the node
// scanning (for the first node L is the head, of frequency 0): a pointer
// that never moves back. After p's scan it is the first current node above
// fp, the node p's death would go before (D3): prev_above keeps it.
static void match_in_one_pass(LinkIndex *index, double dt)
{
    const float *prev_freqs = index->prev_freqs;
    const float *cur_freqs = index->cur_freqs;
    const int32_t n = index->cur_count;
    int32_t *partners = index->match.partners.data();
    int32_t *prev_match = index->match.prev_match.data();
    index->match.prev_above.resize(static_cast<size_t>(index->prev_count));
    int32_t *prev_above = index->match.prev_above.data();
    int32_t above = 0;
    double lower_freq = 0.0;
    int32_t lower_match = -1;   // L's partner when p's scan begins
    const int32_t m = index->prev_count;
    for (int32_t k = 0; k < m; k++) {
        const double fp = prev_freqs[k];
        // R1: the head's forward match, the next head, has frequency 0 too.
        double ref = free_pair_ref(lower_match >= 0 ? &cur_freqs[lower_match] : nullptr, lower_freq);
        OnePassScan s = {fp, ref, -1, match_window(fp, dt)};
        // O3: from L's partner when it lies above L (at or after above),
        // else from above (L's partner, if any, is then below above).
        int32_t j = lower_match > above ? lower_match : above;
        if (lower_partner_contested(fp, lower_freq) && lower_match >= 0 && lower_match < above)
            visit_one_pass(prev_freqs, partners, prev_match, &s, k, lower_match, cur_freqs[lower_match]);   // O2
        // The nodes from there up to fp.
        const int32_t first = j;
        for (; j < n && passed_by(cur_freqs[j], fp); j++)
            visit_one_pass(prev_freqs, partners, prev_match, &s, k, j, cur_freqs[j]);
        if (j == first && first > above) {
            // From L's partner, above fp: the nodes before it up to fp
            // are passed too.
            while (above < first && passed_by(cur_freqs[above], fp))
                above++;
        } else {
            above = j;
        }
        prev_above[k] = above;   // O5
        // O4: above fp, up to the first node outside the window (S1) or
        // farther than p's partner (M1): beyond the limit; no node there has
        // a partner closer than p.
        for (; j < n; j++) {
            double fq = cur_freqs[j];
            double d = std::fabs(fp - fq);
            if (!is_candidate(d, s.limit))   // S1; M1
                break;
            int32_t q_partner = partners[j];
            if (s.partner_at < 0 && q_partner < 0 && !free_pair_links(fq, s.ref))
                continue;   // M8
            take_one_pass(partners, prev_match, &s, k, j, q_partner, d);
        }
        prev_match[k] = s.partner_at;
        lower_freq = fp;
        lower_match = s.partner_at;
    }
}

void match_peaks_fast(LinkIndex *index, double dt)
{
    if (index->prev_count == 0 || index->cur_count == 0)
        return;
    if (index->ascending) {
        match_in_one_pass(index, dt);
        return;
    }
    const float *prev_freqs = index->prev_freqs;
    const int32_t *prev_match = index->match.prev_match.data();
    double last_fp = -INFINITY;   // fp of the last node scanned since the revival
    for (int32_t k = 0; k < index->prev_count; k++) {
        double fp = prev_freqs[k];
        double window = match_window(fp, dt);
        if (!(window >= 0.0))
            continue;   // NaN or negative: no candidates (W1)
        if (fp < last_fp)
            revive_all(index);
        last_fp = fp;
        // R1: ref from the lower neighbour, the head (of frequency 0, whose
        // forward match is the next head, of frequency 0 too) for the first
        // node. The first node above the neighbour's partner usually follows
        // that partner.
        const float *match_freq = nullptr;
        double lower_freq = 0.0;
        int32_t ref_hint = 0;
        if (k > 0) {
            int32_t lower_match = prev_match[k - 1];
            lower_freq = prev_freqs[k - 1];
            if (lower_match >= 0) {
                match_freq = &index->cur_freqs[lower_match];
                ref_hint = lower_match + 1;
            }
        }
        double ref = free_pair_ref(match_freq, lower_freq);
        Scan s = {k, fp, window, ref, ref_hint, -1, 0.0};
        if (std::isinf(fp))
            scan_plainly(index, &s);
        else
            scan_runs(index, &s);
    }
}

// Peak matching. A candidate pair replaces an existing partner unless that
// partner is strictly closer (M1 to M6), and two free nodes are paired only
// above the forward match of the previous node's lower neighbour (ref; M7,
// M8, R1). The rule IDs are those of shared_rules.h, whose predicates this
// file calls for every rule it applies.
//
// The result is that of the plain scan (match_peaks), in which every previous
// node p walks the current list from its head, applies the rules to every
// candidate, and stops at the first node that is neither a candidate nor at or
// below fp.
// This scan applies the rules to the same candidates in the same order, but
// passes over the nodes for which the rules provably change nothing:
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
//    fp, neither does any later candidate of its run.
// Every node of the current list is in the index, since none has a NaN
// frequency, and no node of either list is matched before its scan (both
// are asserted when the lists are indexed). Previous nodes of infinite
// frequency, whose candidates are not shaped as above, walk the list plainly.
//
// Rules.LinkingRule (tests/linking_rules_tests.cpp) holds both paths to each
// rule, row and tie on hand-made frames, and tests/mutation/run.sh checks
// that a change of any rule line makes a test fail.
// The differential tests hold this code to match_peaks (matching_plain.cpp):
// Differential.RandomFramePairs, RandomFrameSequences,
// RandomFrameSequencesGivenTheCurrentNodes, DenseFramesOfSeveralMatrices and
// DenseInharmonicFrames compare every match and every written byte, and
// Differential.LinkIndexSetsFollowTheNodes the index's sets with the nodes.
#include "linking/matching.h"

#include <cmath>

#include "linking/link_index.h"

// One previous node's scan: p, its frequency and window, the reference of
// the rule for two free nodes (fixed while p is free) with a position near
// the first node above it, and p's partner, its position in the index and its
// distance.
struct Scan {
    Peak *p;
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

// The first position in [from, end) of a run at which holds(f) fails, or the
// end, for a test that holds on a prefix of the run. Gallops from the hint,
// then bisects.
template <typename Test>
static int32_t first_failing(const float *f, int32_t from, int32_t end, int32_t hint, Test holds)
{
    int32_t lo = from;   // holds before lo
    int32_t hi = end;    // fails at hi, or hi is the end
    int32_t step = 1;
    if (hint < from)
        hint = from;
    if (hint > end)
        hint = end;
    if (hint < end && holds(f[hint])) {
        lo = hint + 1;
        while (hint + step < end) {
            if (!holds(f[hint + step])) {
                hi = hint + step;
                break;
            }
            lo = hint + step + 1;
            step *= 2;
        }
    } else {
        hi = hint;
        while (hint - step >= from) {
            if (holds(f[hint - step])) {
                lo = hint - step + 1;
                break;
            }
            hi = hint - step;
            step *= 2;
        }
    }
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (holds(f[mid]))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Applies the rules to the node at position at and keeps the index in step.
static void visit_candidate(LinkIndex *index, Scan *s, int32_t at, double d)
{
    Peak *before = s->p->fmatch;
    consider_candidate(s->p, index->lists.cur_nodes[at], d);
    if (s->p->fmatch == before)
        return;
    if (s->partner_at >= 0)
        mark_free(index, s->partner_at);
    mark_held(index, at, s->p);
    s->partner_at = at;
    s->partner_distance = d;
}

// The rules for a candidate at position at whose own partner, if any, does
// not stay (M2, M5 ruled out) and from which p's partner, if any, does not
// stay (M1 ruled out): p takes it, freeing both former partners (M3, M4,
// M6), unless both are free and it lies at or below ref (M8). Only index
// data is read.
static void pair_candidate(LinkIndex *index, Scan *s, int32_t at, double d)
{
    Peak *q_partner = index->match.partners[at];
    if (s->partner_at < 0 && q_partner == nullptr && free_pair_stays_apart(index->lists.cur_freqs[at], s->ref))
        return;   // M8
    Peak *q = index->lists.cur_nodes[at];
    if (q_partner != nullptr)
        q_partner->fmatch = nullptr;
    if (s->partner_at >= 0) {
        index->lists.cur_nodes[s->partner_at]->bmatch = nullptr;
        mark_free(index, s->partner_at);
    }
    link_nodes(s->p, q);
    mark_held(index, at, s->p);
    s->partner_at = at;
    s->partner_distance = d;
}

// Applies the rules to the candidates of run from position first on that
// may change anything: the nodes not retired, except that while p is free, a
// free node at or below ref cannot pair with it (M8); in a run those form a
// prefix, and only the held nodes among them are visited.
static void scan_run(LinkIndex *index, const MatchRun *run, Scan *s, int32_t first)
{
    const float *freqs = index->lists.cur_freqs.data();
    int32_t above_ref = -1;   // the first position of the run above ref, once needed
    int32_t j = next_position(&index->match.live, first);
    while (j < run->end) {
        bool free = is_free(index, j);
        if (free && s->partner_at < 0 && free_pair_stays_apart(freqs[j], s->ref)) {
            if (above_ref < 0) {
                double ref = s->ref;
                int32_t hint = s->ref_hint > j ? s->ref_hint : j;
                above_ref = first_failing(freqs, j, run->end, hint,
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
        if (!free && partner_stays(std::fabs(fq - static_cast<double>(index->match.partners[j]->freq)), d)) {
            // M2, M5
            if (!above)
                retire(index, j);
        } else if (s->partner_at >= 0 && partner_stays(s->partner_distance, d)) {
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
    const float *freqs = index->lists.cur_freqs.data();
    const PositionSet *live = &index->match.live;
    int32_t j;
    if (run->guard < run->start || passed_over(freqs[run->guard], fp, half_width)) {
        j = next_position(live, run->hint);
    } else {
        int32_t first = first_failing(freqs, run->start, run->end, run->hint,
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
        double half_width =
            s->partner_at >= 0 && partner_stays(s->partner_distance, s->window) ? s->partner_distance : s->window;
        float last = index->lists.cur_freqs[run.end - 1];
        if (!passed_over(last, fp, half_width))
            scan_run(index, &run, s, first_live_within(index, &run, fp, half_width));
        if (stops_scan(last, fp, s->window))   // S1
            return;
    }
}

static void scan_plainly(LinkIndex *index, Scan *s)
{
    for (int32_t j = 0; j < index->lists.cur_count; j++) {
        Peak *q = index->lists.cur_nodes[j];
        double d = node_distance(s->p, q);
        if (is_candidate(d, s->window))           // W1
            visit_candidate(index, s, j, d);
        else if (ends_scan(q->freq, s->fp))       // S1
            break;
    }
}

void match_peaks_fast(LinkIndex *index, double dt)
{
    if (index->lists.prev_nodes.empty() || index->lists.cur_count == 0)
        return;
    double last_fp = -INFINITY;   // fp of the last node scanned since the revival
    const Peak *last_scanned = nullptr;
    int32_t last_partner_at = -1;
    for (size_t k = 0; k < index->lists.prev_nodes.size(); k++) {
        Peak *p = index->lists.prev_nodes[k];
        prefetch_ahead(index->lists.prev_nodes.data(), index->lists.prev_nodes.size(), k);
        double fp = index->lists.prev_freqs[k];
        double window = match_window(fp, dt);
        if (!(window >= 0.0))
            continue;   // NaN or negative: no candidates (W1)
        if (fp < last_fp)
            revive_all(index);
        last_fp = fp;
        // R1: ref from the lower neighbour L. Right after L's own scan its
        // partner is known by position, and the first node above it usually
        // follows that partner.
        const Peak *lower = k > 0 ? index->lists.prev_nodes[k - 1] : index->lists.previous;
        double lower_freq = k > 0 ? index->lists.prev_freqs[k - 1] : lower->freq;
        const float *match_freq;
        int32_t ref_hint = 0;
        if (lower == last_scanned) {
            match_freq = last_partner_at >= 0 ? &index->lists.cur_freqs[last_partner_at] : nullptr;
            ref_hint = last_partner_at + 1;
        } else {
            match_freq = lower->fmatch != nullptr ? &lower->fmatch->freq : nullptr;
        }
        double ref = free_pair_ref(match_freq, lower_freq);
        Scan s = {p, fp, window, ref, ref_hint, -1, 0.0};
        if (std::isinf(fp))
            scan_plainly(index, &s);
        else
            scan_runs(index, &s);
        last_scanned = p;
        last_partner_at = s.partner_at;
    }
}

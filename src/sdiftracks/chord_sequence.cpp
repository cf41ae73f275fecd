// The chord grid: the partials sounding between one chord frame and the
// next are constant, so the grid frames before a chord frame's time are
// final once every earlier chord frame has been taken.
#include "sdiftracks/chord_sequence.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "phase/angles.h"

// Turns chord frames into rows at the times k x hop, from the set of sounding partials kept in
// ChordGrid. For each chord frame, chord_frame_in_order comes first, then the grid points before
// its time are given or counted, and only then does take_chord_frame change the set. Giving and
// counting both advance next_k, so a point passes through one of them once.
void start_chord_grid(ChordGrid *g, double hop, int64_t last_k)
{
    *g = ChordGrid();
    g->hop = hop;
    g->last_k = last_k;
}

bool chord_frame_in_order(ChordGrid *g, double time)
{
    // A frame at the same time as the latest one is in order; only an earlier one is refused.
    if (!std::isfinite(time) || (g->any_frame && time < g->latest)) {
        g->counts.out_of_order++;
        return false;
    }
    return true;
}

void take_chord_frame(ChordGrid *g, double time, const std::vector<double> &begins,
                      const std::vector<double> &ends, const std::vector<TrackRow> &rows)
{
    g->latest = time;
    g->any_frame = true;
    const std::unordered_set<double> ending(ends.begin(), ends.end());
    auto ended = [&ending](const ChordPartial &p) { return ending.count(p.index) > 0; };
    // Erasing before the rows are taken lets one frame end an index and begin it anew, with a new
    // start time and phase.
    g->sounding.erase(std::remove_if(g->sounding.begin(), g->sounding.end(), ended), g->sounding.end());
    std::unordered_set<double> sounding, with_rows;
    for (const ChordPartial &p : g->sounding)
        sounding.insert(p.index);
    const int64_t partials_before = g->counts.partials;
    for (const TrackRow &row : rows) {
        // Recorded before the checks, so an index whose row is unusable is not counted again as
        // begun without values.
        with_rows.insert(row.index);
        if (!std::isfinite(row.index) || !std::isfinite(row.freq) || !(row.freq > 0.0) || !std::isfinite(row.amp) ||
            !std::isfinite(row.phase)) {
            g->counts.unusable++;
            continue;
        }
        // The insert also catches an index repeated within this frame: its first usable row wins.
        if (!sounding.insert(row.index).second) {
            g->counts.sounding++;
            continue;
        }
        g->sounding.push_back({row.index, time, row.freq, row.amp, row.phase});
        g->counts.partials++;
    }
    for (double index : begins)
        if (with_rows.count(index) == 0)
            g->counts.without_values++;
    if (g->counts.partials > partials_before)
        g->counts.chords++;
}

// Grid points counted beyond this would make no grid: the plan refuses it.
static const double FARTHEST_COUNTED_POINT = 1e15;

void count_chord_grid_rows(ChordGrid *g, double before)
{
    // The first point k at or after before, which k x hop < before tells as
    // next_chord_grid_frame does.
    const double place = std::ceil(before / g->hop);
    int64_t k = g->next_k;
    // Written so that NaN also lands here, and so that the cast below never meets a value too
    // large for int64_t.
    if (!(place < FARTHEST_COUNTED_POINT)) {
        k = std::max(k, static_cast<int64_t>(FARTHEST_COUNTED_POINT));
    } else {
        if (place > static_cast<double>(k))
            k = static_cast<int64_t>(place);
        // The division may round to a neighbouring point, so both loops settle k by the product
        // test. With hop 0.01 and before 0.035, place is 4; from next_k 1, points 1 to 3 are
        // counted.
        while (k > g->next_k && !(static_cast<double>(k - 1) * g->hop < before))
            k--;
        while (static_cast<double>(k) * g->hop < before)
            k++;
    }
    if (k <= g->next_k)
        return;
    g->rows_before_latest += static_cast<double>(k - g->next_k) * static_cast<double>(g->sounding.size());
    g->next_k = k;
}

int next_chord_grid_frame(ChordGrid *g, double before, bool at_end, int64_t *k, std::vector<OutRow> *rows)
{
    if (g->next_k > g->last_k)
        return 0;
    const double t = static_cast<double>(g->next_k) * g->hop;
    // A point exactly at before waits until that chord frame is taken, so partials ending there
    // are left out and those beginning there are heard.
    if (!at_end && !(t < before))
        return 0;
    rows->clear();
    for (const ChordPartial &p : g->sounding) {
        if (p.begin > t)
            continue;
        // Worked out from the partial's start each time, so rounding does not build up from point
        // to point. At 100 Hz, 0.0125 s after a start at phase 0 is 1.25 turns, given as a quarter
        // turn.
        const double phase = std::remainder(p.phase + TWO_PI * p.freq * (t - p.begin), TWO_PI);
        rows->push_back({static_cast<float>(p.index), static_cast<float>(p.freq), static_cast<float>(p.amp),
                         static_cast<float>(phase)});
    }
    *k = g->next_k++;
    // A point where nothing sounds still gives a frame, with rows empty.
    return 1;
}

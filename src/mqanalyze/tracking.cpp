// Tracking by greedy matching: every pair of a previous and a current peak
// whose frequencies, each carried half a hop along its slope, lie within the
// tolerance is a candidate; the closest pairs are linked first, ties broken
// by position, so the result depends on the peaks alone.
#include "mqanalyze/tracking.h"

#include <algorithm>
#include <cmath>

namespace {

struct Pair {
    double distance;
    size_t previous, current;
};

bool closer(const Pair &a, const Pair &b)
{
    if (a.distance != b.distance)
        return a.distance < b.distance;
    if (a.previous != b.previous)
        return a.previous < b.previous;
    return a.current < b.current;
}

double largest_slope(const std::vector<TrackedPeak> &peaks)
{
    double largest = 0;
    for (const TrackedPeak &p : peaks)
        largest = std::max(largest, std::abs(p.peak.freq_slope));
    return largest;
}

} // namespace

void begin_tracking(Tracker *tracker, double tolerance, double hop, long min_track)
{
    *tracker = Tracker{};
    tracker->tolerance = tolerance;
    tracker->hop = hop;
    tracker->min_track = min_track;
}

void track_frame(Tracker *tracker, long number, const std::vector<SpectralPeak> &peaks)
{
    TrackedFrame frame;
    frame.number = number;
    frame.peaks.resize(peaks.size());
    for (size_t j = 0; j < peaks.size(); j++)
        frame.peaks[j].peak = peaks[j];
    std::vector<TrackedPeak> empty;
    std::vector<TrackedPeak> &before = tracker->waiting.empty() ? empty : tracker->waiting.back().peaks;
    const double hop = tracker->hop, tolerance = tracker->tolerance;
    // The frequencies in both frames rise, so the previous peaks near a
    // current one lie in one run of positions.
    double reach = tolerance + 0.5 * hop * (largest_slope(before) + largest_slope(frame.peaks));
    std::vector<Pair> pairs;
    size_t from = 0;
    for (size_t j = 0; j < frame.peaks.size(); j++) {
        const SpectralPeak &q = frame.peaks[j].peak;
        while (from < before.size() && before[from].peak.freq < q.freq - reach)
            from++;
        for (size_t i = from; i < before.size() && before[i].peak.freq <= q.freq + reach; i++) {
            const SpectralPeak &p = before[i].peak;
            double distance = std::abs(q.freq - p.freq - 0.5 * hop * (p.freq_slope + q.freq_slope));
            if (distance <= tolerance)
                pairs.push_back({distance, i, j});
        }
    }
    std::sort(pairs.begin(), pairs.end(), closer);
    std::vector<bool> continued(before.size(), false);
    std::vector<bool> taken(frame.peaks.size(), false);
    for (const Pair &pair : pairs) {
        if (continued[pair.previous] || taken[pair.current])
            continue;
        continued[pair.previous] = true;
        taken[pair.current] = true;
        frame.peaks[pair.current].track = before[pair.previous].track;
    }
    for (size_t i = 0; i < before.size(); i++)
        before[i].last = !continued[i];
    for (TrackedPeak &p : frame.peaks) {
        if (p.track == 0)
            p.track = ++tracker->tracks;
        if (++tracker->lengths[p.track] == tracker->min_track)
            tracker->kept_tracks++;
    }
    tracker->waiting.push_back(std::move(frame));
}

bool take_tracked_frame(Tracker *tracker, bool at_end, TrackedFrame *frame)
{
    // A frame is decided once min_track - 1 frames follow it (a track in it
    // has then reached min_track frames or ended), and at least one, which
    // says which of its tracks end there.
    size_t delay = static_cast<size_t>(std::max(tracker->min_track - 1, 1L));
    if (tracker->waiting.empty() || (!at_end && tracker->waiting.size() <= delay))
        return false;
    *frame = std::move(tracker->waiting.front());
    tracker->waiting.pop_front();
    if (at_end && tracker->waiting.empty())
        for (TrackedPeak &p : frame->peaks)
            p.last = true;
    std::vector<TrackedPeak> kept;
    kept.reserve(frame->peaks.size());
    for (const TrackedPeak &p : frame->peaks) {
        auto length = tracker->lengths.find(p.track);
        bool keep = length->second >= tracker->min_track;
        if (keep)
            kept.push_back(p);
        if (p.last)
            tracker->lengths.erase(length);
    }
    frame->peaks = std::move(kept);
    return true;
}

float track_index(int64_t track)
{
    return static_cast<float>((track - 1) % 16777216 + 1);
}

// The analyser's own tracking: each peak continues the nearest peak of the
// previous frame, their frequency slopes taken into account, so that a
// partial keeps one index from frame to frame. Frames wait in a queue until
// every track in them is known to reach the shortest length kept, or to end.
#ifndef TRACKWELD_MQANALYZE_TRACKING_H
#define TRACKWELD_MQANALYZE_TRACKING_H

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "mqanalyze/peaks.h"

struct TrackedPeak {
    SpectralPeak peak;
    int64_t track = 0;      // 1, 2, ... in order of birth
    bool last = false;      // no continuation in the next frame
};

struct TrackedFrame {
    long number = 0;        // k: the frame at k x hop
    std::vector<TrackedPeak> peaks;
};

struct Tracker {
    double tolerance = 0;   // Hz: the largest frequency step a track takes, after the slopes
    double hop = 0;         // seconds
    long min_track = 1;     // frames
    int64_t tracks = 0;     // tracks begun
    int64_t kept_tracks = 0;   // tracks that have reached min_track frames
    std::deque<TrackedFrame> waiting;
    std::unordered_map<int64_t, long> lengths;   // frames so far of the tracks in waiting frames
};

void begin_tracking(Tracker *tracker, double tolerance, double hop, long min_track);

// Continues the tracks into frame number's peaks (in rising frequency).
void track_frame(Tracker *tracker, long number, const std::vector<SpectralPeak> &peaks);

// The oldest waiting frame into *frame, without the peaks of tracks too
// short, once it is decided (or, at the end, whenever one waits); false when
// none is ready.
bool take_tracked_frame(Tracker *tracker, bool at_end, TrackedFrame *frame);

// The SDIF index of a track: its number as a single-precision value, exact
// up to 2^24 and counted round again from 1 beyond.
float track_index(int64_t track);

#endif

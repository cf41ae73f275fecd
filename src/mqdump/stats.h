// The --stats summary: counts of records, peaks and tracks, track lengths,
// frequency range, largest amplitude, duration, and how well the phases fit
// the frequencies (the figure mqsynth's default phase rule goes by).
#ifndef TRACKWELD_MQDUMP_STATS_H
#define TRACKWELD_MQDUMP_STATS_H

#include <cstdio>

#include "mqdump/record_walk.h"

struct MqStats {
    long records = 0;
    long peaks = 0, zero_peaks = 0;
    long tracks = 0;
    long shortest = 0, longest = 0;       // track lengths in records
    bool have_freq = false, have_amp = false;
    float min_freq = 0.0f, max_freq = 0.0f, max_amp = 0.0f;
    float duration = 0.0f;                // the header's
    long phase_links = 0;                 // links between sounding peaks
    double phase_mismatch = 0.0;          // their median mismatch, radians, when phase_links > 0
};

// Walks the rest of the records of walk, just opened.
void gather_stats(RecordWalk *walk, MqStats *stats);

// The mean track length: peaks over tracks.
double mean_track_length(const MqStats *stats);

void print_stats(FILE *out, const MqStats *stats);

#endif

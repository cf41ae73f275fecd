// The resolution chosen from the sound when none is given: its first
// seconds analysed at each candidate resolution, and the one whose peaks
// best rebuild the samples about each frame's centre taken.
#ifndef TRACKWELD_MQANALYZE_RESOLUTION_H
#define TRACKWELD_MQANALYZE_RESOLUTION_H

#include <cstddef>

#include "mqanalyze/peaks.h"

constexpr double PROBE_SECONDS = 3;      // the sound's opening that the choice is made on
constexpr double DEFAULT_RESOLUTION = 60;   // Hz, taken for a sound too short to choose on

struct ResolutionChoice {
    double resolution = DEFAULT_RESOLUTION;   // Hz
    double fit_db = 0;       // how well its peaks rebuild the opening: signal to error, dB
    bool chosen = false;     // false: the sound was too short or too quiet, and the default is taken
};

// Chooses the resolution for the count samples at rate (the sound's
// opening), its peaks found by settings, by the chirp-aware estimate when
// chirp is set, on up to threads threads; -1 when a spectrum plan cannot be
// made, else 0.
int choose_resolution(const double *samples, size_t count, int rate, double hop, bool chirp,
                      const PeakSettings *settings, long threads, ResolutionChoice *choice);

#endif

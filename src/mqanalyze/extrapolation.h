// The sound continued beyond its ends, so that the frames whose windows
// reach past the start or the end see the partials going on rather than a
// cut to silence: by the partials of the last window's span, or, where the
// sound is shorter than a window, by linear prediction.
#ifndef TRACKWELD_MQANALYZE_EXTRAPOLATION_H
#define TRACKWELD_MQANALYZE_EXTRAPOLATION_H

#include <cstddef>
#include <vector>

#include "mqanalyze/peaks.h"
#include "mqanalyze/spectrum.h"

// count samples that would follow history[0 .. length - 1], predicted from
// it by a predictor fitted to it (Burg's method, which keeps the predictor
// stable, so that the continuation dies away rather than grows); zeros when
// the history is silent or too short.
std::vector<double> continue_samples(const double *history, size_t length, size_t count);

// count samples that would follow history[0 .. length - 1]: the partials
// that the frame through plan's window over its last 2 x half + 1 samples
// finds (with settings' thresholds, and the slopes of its chirp estimate),
// each going on at its level along its frequency and slope.
// A predictor of a few dozen samples' reach cannot carry partials far below
// the sample rate a window's length on (their frequencies are too close
// together, as the predictor sees them, for a double to tell apart); the
// frame's own estimates can. Empty when the history is shorter than the
// window.
std::vector<double> continue_partials(const SpectrumPlan *plan, SpectrumWork *work, const PeakSettings *settings,
                                      const double *history, size_t length, size_t count);

#endif

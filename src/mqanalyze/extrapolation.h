// The sound continued beyond its ends by linear prediction, so that the
// frames whose windows reach past the start or the end see the partials
// going on rather than a cut to silence.
#ifndef TRACKWELD_MQANALYZE_EXTRAPOLATION_H
#define TRACKWELD_MQANALYZE_EXTRAPOLATION_H

#include <cstddef>
#include <vector>

// count samples that would follow history[0 .. length - 1], predicted from
// it by a predictor fitted to it (Burg's method, which keeps the predictor
// stable, so that the continuation dies away rather than grows); zeros when
// the history is silent or too short.
std::vector<double> continue_samples(const double *history, size_t length, size_t count);

#endif

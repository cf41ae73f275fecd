// Phase extrapolation for birth and death peaks, and wrapping into [-pi, pi].
#ifndef TRACKWELD_LINKING_PHASE_H
#define TRACKWELD_LINKING_PHASE_H

#include "phase/angles.h"

// The phase of a death one step of dt after a peak, and of a birth one step
// before one, before wrapping.
float death_phase(float phase, float freq, double dt);
float birth_phase(float phase, float freq, double dt);

// Steps *phase by 2 pi, one single-precision rounding at a time, until it
// lies in [-pi, pi]. Values too large for such steps to change them (above
// 2^27 in magnitude, and infinities) are first reduced with a
// double-precision remainder.
void wrap_phase(float *phase);

// The same result, with the runs of steps that subtract the same amount taken
// together.
void wrap_phase_fast(float *phase);

#endif

// The phase between two breakpoints of a sinusoidal track, as mqsynth
// renders it and sdiftracks resamples it: the cubic that meets both ends'
// phases and frequencies, with the whole cycles in between chosen for the
// smoothest phase (McAulay and Quatieri, 1986).
#ifndef TRACKWELD_PHASE_CUBIC_PHASE_H
#define TRACKWELD_PHASE_CUBIC_PHASE_H

// phase(tau) = p0 + p1 tau + p2 tau^2 + p3 tau^3 in cycles (radians / 2 pi),
// tau the seconds since the first breakpoint.
struct CubicPhase {
    double p0, p1, p2, p3;
};

// The cubic from phase cycles_a at frequency freq_a (Hz) to cycles_b at
// freq_b, T seconds later: phase(T) = cycles_b + M and phase'(T) = freq_b,
// with the integer M = round((cycles_a + freq_a T - cycles_b) +
// (freq_b - freq_a) T / 2).
CubicPhase smoothest_cubic_phase(double cycles_a, double freq_a, double cycles_b, double freq_b, double T);

#endif

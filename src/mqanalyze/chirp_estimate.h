// The default mode's estimate of one peak: a sinusoid whose log-amplitude
// and phase are quadratic in time about the frame's centre (a linearly
// changing frequency and amplitude), found from the spectra through the
// window, its derivative and the window times time.
#ifndef TRACKWELD_MQANALYZE_CHIRP_ESTIMATE_H
#define TRACKWELD_MQANALYZE_CHIRP_ESTIMATE_H

#include <complex>
#include <cstddef>

#include "mqanalyze/peaks.h"
#include "mqanalyze/spectrum.h"

// The component exp(p0 + p1 t + p2 t^2), t in samples from the window's
// centre sample, of a sinusoid (half of it: its mirror at negative
// frequencies is the other half).
struct ChirpModel {
    std::complex<double> p0, p1, p2;
};

// Fits the model of the sinusoid peaking at bin, after the contributions
// of the neighbouring models given are taken out of the spectra; 0, or -1
// when the fit is not a plausible sinusoid near that bin.
int fit_chirp(const SpectrumPlan *plan, const SpectrumWork *work, long bin, const ChirpModel *const *neighbours,
              size_t neighbour_count, ChirpModel *model);

// The sinusoid of model at offset samples from the window's centre; 0, or
// -1 (peak left as it was) when it is no sinusoid.
int chirp_peak(const SpectrumPlan *plan, const ChirpModel *model, double offset, SpectralPeak *peak);

#endif

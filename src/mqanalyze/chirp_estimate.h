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
    // The window sums' recurrence over the plan's quadrature points t_j
    // (spacing h) at the model's own frequency: exp(p1 t_0 + p2 t_0^2),
    // the ratio of the next term to it, and exp(2 p2 h^2), by which each
    // ratio turns into the next.
    std::complex<double> first, step, turn;
    std::complex<double> half_level;   // exp(p0) / 2, the share of each window sum
};

// Sets the model's recurrence from its p1 and p2.
void set_model_terms(const SpectrumPlan *plan, ChirpModel *model);

// The model's mirror at negative frequencies.
ChirpModel mirror_model(const SpectrumPlan *plan, const ChirpModel *model);

// A fit in two steps, so that the second can be taken for many peaks at
// once: the shape (p1, p2) of the sinusoid peaking at bin, after the
// neighbours' contributions are taken out of the spectra, with the plain
// spectrum's value left there; 0, or -1 when it is not a plausible
// sinusoid near that bin.
struct ChirpShape {
    long bin = 0;
    std::complex<double> p1, p2, at;
};
int fit_chirp_shape(const SpectrumPlan *plan, const SpectrumWork *work, long bin, const ChirpModel *const *neighbours,
                    size_t neighbour_count, ChirpShape *shape);

// Then the level and phase p0 of each of count shapes, from the window's
// response to it: results[i] 0, or -1 when models[i] is no sinusoid (and
// left as it was).
void fit_chirp_levels(const SpectrumPlan *plan, const ChirpShape *shapes, size_t count, ChirpModel *models,
                      int *results);

// Both steps for one peak.
// Fits the model of the sinusoid peaking at bin, after the contributions
// of the neighbouring models given are taken out of the spectra; 0, or -1
// when the fit is not a plausible sinusoid near that bin.
int fit_chirp(const SpectrumPlan *plan, const SpectrumWork *work, long bin, const ChirpModel *const *neighbours,
              size_t neighbour_count, ChirpModel *model);

// The sinusoid of model at offset samples from the window's centre; 0, or
// -1 (peak left as it was) when it is no sinusoid.
int chirp_peak(const SpectrumPlan *plan, const ChirpModel *model, double offset, SpectralPeak *peak);

#endif

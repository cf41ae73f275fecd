// Peak picking on one frame's spectrum: local maxima within the frequency
// range, the thresholds, the test of the weakest against the noise about
// them, and the cap on their number, each estimated by
// parabolic interpolation on the dB spectrum (or by the chirp-aware estimate)
// and moved to the frame's exact centre.
#ifndef TRACKWELD_MQANALYZE_PEAKS_H
#define TRACKWELD_MQANALYZE_PEAKS_H

#include <vector>

#include "mqanalyze/spectrum.h"

// One sinusoid at the frame's centre: A cos(phase + 2 pi freq (t - t_k)).
struct SpectralPeak {
    double freq = 0;         // Hz
    double amp = 0;          // for samples in [-1, 1]
    double phase = 0;        // radians, in (-pi, pi]
    double freq_slope = 0;   // Hz a second; 0 from plain estimates
};

struct PeakSettings {
    double floor_amp = 0;    // amplitudes below are dropped
    double relative = 0;     // amplitudes below this times the frame's strongest are dropped
    long max_peaks = 0;
    double min_freq = 0, max_freq = 0;   // Hz, inclusive
};

// The peaks of the frame whose spectra work holds, its centre offset
// samples after the window's centre sample (|offset| <= 0.5), in strictly
// rising frequency as single-precision numbers.
void pick_peaks(const SpectrumPlan *plan, const SpectrumWork *work, const PeakSettings *settings, double offset,
                std::vector<SpectralPeak> *peaks);

// The spectra and the peaks of the frame centred offset samples after the
// sample at centre (centre[-half] .. centre[half] must be readable).
void analyse_frame(const SpectrumPlan *plan, SpectrumWork *work, const PeakSettings *settings, const double *centre,
                   double offset, std::vector<SpectralPeak> *peaks);

// An angle brought into (-pi, pi].
double wrap_phase(double phase);

#endif

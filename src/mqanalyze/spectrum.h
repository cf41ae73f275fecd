// The short-time spectra of one frame: a 4-term Blackman-Harris window
// centred on a sample, zero-padded at least four times and laid out with its
// centre at index 0 (so that a bin's phase is the phase at the centre), and
// one real-to-complex FFTW plan made once and shared by every thread. The
// chirp-aware estimate also takes the spectra through the window's time
// derivative and through the window times time.
#ifndef TRACKWELD_MQANALYZE_SPECTRUM_H
#define TRACKWELD_MQANALYZE_SPECTRUM_H

#include <fftw3.h>

#include <vector>

struct SpectrumPlan {
    int rate = 0;                    // samples a second
    long half = 0;                   // the window holds samples -half .. half about its centre
    double length = 0;               // the window's span in samples, 2 x half + 2 (its ends fall between samples)
    long size = 0;                   // FFT length
    long bins = 0;                   // size / 2 + 1
    bool chirp = false;              // the derivative and time-weighted spectra are made too
    std::vector<double> window;      // w(t) at t = -half .. half
    std::vector<double> slope;       // dw/dt, per sample
    std::vector<double> timed;       // t w(t)
    double window_sum = 0;           // the sum of w: a sinusoid of amplitude A peaks at A x window_sum / 2
    std::vector<double> quad_time;   // points of the quadrature over the window's span
    std::vector<double> quad_weight; // w at those points times their spacing
    std::vector<double> quad_slope;  // dw/dt there, times the spacing
    std::vector<double> quad_timed;  // t w there, times the spacing
    std::vector<double> quad_turn;   // exp(i 2 pi t / size) there, as (re, im) pairs: one bin down
    fftw_plan plan = nullptr;
};

// One thread's buffers for the spectra of a frame.
struct SpectrumWork {
    double *input = nullptr;          // size samples, zero outside the window
    fftw_complex *plain = nullptr;    // spectrum through w
    fftw_complex *slope = nullptr;    // through dw/dt
    fftw_complex *timed = nullptr;    // through t w(t)
    std::vector<double> power;        // squared magnitude of each bin of the plain spectrum
};

// The window span for a resolution, at least 4.5 / resolution seconds: 0 or
// -1 when that is more samples than the analysis can take.
int make_spectrum_plan(SpectrumPlan *plan, int rate, double resolution, bool chirp);
void free_spectrum_plan(SpectrumPlan *plan);

void make_spectrum_work(SpectrumWork *work, const SpectrumPlan *plan);
void free_spectrum_work(SpectrumWork *work);

// The spectra of the samples centre[-half] .. centre[half].
void analyse_spectra(const SpectrumPlan *plan, SpectrumWork *work, const double *centre);

#endif

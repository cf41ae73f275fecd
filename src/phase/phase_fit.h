// How well stored phases fit their frequencies: for each link between two
// sounding peaks of records T seconds apart, the mismatch is the size of
// the phase step the frequencies and time predict against the one stored,
// |wrap(phase2 - phase1 - pi (freq1 + freq2) T)|, in radians from 0 to pi,
// weighed by the smaller of the two amplitudes. Phases taken from the
// analysis fit (a small median mismatch), the more so on the loud partials
// that the ear follows; phases of resampled or rounded breakpoint times do
// not (about pi / 2, that of no relation at all), whatever the partial's
// level. The fit works on plain values; which peaks are linked is the
// caller's to say.
#ifndef TRACKWELD_PHASE_PHASE_FIT_H
#define TRACKWELD_PHASE_PHASE_FIT_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Below this median mismatch, in radians, the phases fit.
const double PHASES_FIT_BELOW = 0.7;

// The links of one step between records, a value of each link per array,
// filled by the caller from position 0 up to count. A position whose
// weight is not above 0 holds no link to count, whatever its values.
struct PhaseLinks {
    std::vector<float> phase1, freq1;   // at the link's start
    std::vector<float> phase2, freq2;   // at its end
    std::vector<float> weight;          // the smaller of the two amplitudes
    std::vector<int32_t> bin;           // fit_links' own: each link's bin
    size_t count = 0;
};

// The mismatches' weights summed in bins of 1/4096 rad, so that the median
// is held in fixed memory however many links there are.
struct PhaseFit {
    double period = 0.0;             // seconds between records
    std::vector<double> bins;        // filled by start_phase_fit
    int64_t links = 0;
    double weight = 0.0;             // of all the links counted
    PhaseLinks step;                 // the links being counted
};

void start_phase_fit(PhaseFit *fit, double period);

// Makes room in fit->step for n links and sets its count to 0.
void begin_phase_links(PhaseFit *fit, size_t n);

// Counts the links of fit->step, in order, then empties it. A link whose
// mismatch is not a number is not counted either.
void fit_links(PhaseFit *fit);

// The mismatch of one link, in radians from 0 to pi; NaN when a value is
// not a finite number.
double phase_mismatch(double phase1, double freq1, double phase2, double freq2, double period);

// The median mismatch by weight, to within 1/8192 rad: the middle of the
// bin where the weights summed from 0 rad reach half of all (where they
// reach it exactly, the mean of that bin and the next that holds any), so
// that for equal weights it is the plain median; NaN when no link was
// counted.
double median_mismatch(const PhaseFit *fit);

// True when the median mismatch is below PHASES_FIT_BELOW.
bool phases_fit(const PhaseFit *fit);

#endif

// How well an MQ file's phases fit its frequencies: for each link between
// two sounding peaks (amplitude above 0) of records T seconds apart, the
// mismatch is the size of the phase step the frequencies and time predict
// against the one stored, |wrap(phase2 - phase1 - pi (freq1 + freq2) T)|,
// in radians from 0 to pi, weighed by the smaller of the two amplitudes.
// Phases taken from the analysis fit (a small median mismatch), the more
// so on the loud partials that the ear follows; phases of resampled or
// rounded breakpoint times do not (about pi / 2, that of no relation at
// all), whatever the partial's level.
#ifndef TRACKWELD_MQFILE_PHASE_FIT_H
#define TRACKWELD_MQFILE_PHASE_FIT_H

#include <cstdint>
#include <vector>

#include "mqfile/mq_reader.h"

// Below this median mismatch, in radians, the phases fit.
const double PHASES_FIT_BELOW = 0.7;

// The mismatches' weights summed in bins of 1/4096 rad, so that the median
// is held in fixed memory however many links there are.
struct PhaseFit {
    double period = 0.0;             // seconds between records
    std::vector<double> bins;        // filled by start_phase_fit
    int64_t links = 0;
    double weight = 0.0;             // of all the links counted
};

void start_phase_fit(PhaseFit *fit, double period);

// std::remainder(x, 2 pi), to the bit, in fewer steps for most x.
double remainder_two_pi(double x);

// The mismatch of one link, in radians from 0 to pi; NaN when a value is
// not a finite number.
double phase_mismatch(double phase1, double freq1, double phase2, double freq2, double period);

// Counts the links from record to next between sounding peaks.
void fit_record_links(PhaseFit *fit, const MqRecord &record, const MqRecord &next);

// The median mismatch by weight, to within 1/8192 rad: the middle of the
// bin where the weights summed from 0 rad reach half of all (where they
// reach it exactly, the mean of that bin and the next that holds any), so
// that for equal weights it is the plain median; NaN when no link was
// counted.
double median_mismatch(const PhaseFit *fit);

// True when the median mismatch is below PHASES_FIT_BELOW.
bool phases_fit(const PhaseFit *fit);

#endif

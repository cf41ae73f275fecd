// End of a run: completing the header from the run statistics, the summary
// on standard output, and the header rewritten in place.
#ifndef TRACKWELD_DRIVER_RUN_SUMMARY_H
#define TRACKWELD_DRIVER_RUN_SUMMARY_H

#include <cstdint>

#include "driver/run_state.h"

// The longest FFT length projected: the doubling stops at 2^30.
constexpr int32_t FFT_LENGTH_LIMIT = 1 << 30;

// The smallest power of two that is at least 4 and at least twice
// 4 x srate / minfreq truncated, capped at FFT_LENGTH_LIMIT.
int32_t projected_fft_length(float srate, float minfreq);

// Completes and rewrites the header, prints the summary and closes the
// files; returns the exit status 0. Failures end the process with status 1.
int finish_run(RunState *run);

#endif

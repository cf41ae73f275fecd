// End of a run: completing the header from the run statistics, the summary
// on standard output, and the header rewritten in place.
#ifndef TRACKWELD_DRIVER_RUN_SUMMARY_H
#define TRACKWELD_DRIVER_RUN_SUMMARY_H

#include <cstdint>

#include "driver/run_state.h"
#include "mqfile/fft_length.h"

// Completes and rewrites the header, prints the summary and closes the
// files; returns the exit status 0. Failures end the process with status 1.
int finish_run(RunState *run);

#endif

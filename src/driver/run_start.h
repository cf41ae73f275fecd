// Opening the three files and preparing the header: everything between the
// command line and the first frame.
#ifndef TRACKWELD_DRIVER_RUN_START_H
#define TRACKWELD_DRIVER_RUN_START_H

#include "driver/run_state.h"

// Opens the inputs, reads the head file, stamps header string 10, allocates
// the frame buffer and frame 0, creates the MQ file and writes the first
// header. Any failure ends the process with status 1.
void start_run(RunState *run);

#endif

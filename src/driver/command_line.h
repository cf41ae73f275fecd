// The command line: "[-s] trackweld infile.sdif headfile.head outfile.mq".
#ifndef TRACKWELD_DRIVER_COMMAND_LINE_H
#define TRACKWELD_DRIVER_COMMAND_LINE_H

#include "driver/run_state.h"

void print_usage();

// Takes the flags and the three file names into run; a usage error ends the
// process with status 1.
void parse_command_line(int argc, char **argv, RunState *run);

#endif

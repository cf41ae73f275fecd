// The mqdump run: parse the command line, read the MQ file, show the form
// asked for. Output goes to out, messages to err.
#ifndef TRACKWELD_MQDUMP_MQDUMP_H
#define TRACKWELD_MQDUMP_MQDUMP_H

#include <cstdio>

// Returns the exit status (command_line/exit_status.h).
int run_mqdump(int argc, char **argv, FILE *out, FILE *err);

#endif

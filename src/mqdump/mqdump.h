// The mqdump run: parse the command line, read the MQ file, show the form
// asked for. Output goes to out, messages to err.
#ifndef TRACKWELD_MQDUMP_MQDUMP_H
#define TRACKWELD_MQDUMP_MQDUMP_H

#include <cstdio>

constexpr int MQDUMP_OK = 0;
constexpr int MQDUMP_PROBLEMS = 1;   // --check found a problem
constexpr int MQDUMP_FAILED = 2;     // usage error, or the file cannot be read as MQ

// Returns the exit status.
int run_mqdump(int argc, char **argv, FILE *out, FILE *err);

#endif

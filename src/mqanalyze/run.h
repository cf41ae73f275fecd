// The mqanalyze run: parse the command line, open the sound, analyse it
// frame by frame on several threads, track the peaks in frame order and
// write the SDIF file.
#ifndef TRACKWELD_MQANALYZE_RUN_H
#define TRACKWELD_MQANALYZE_RUN_H

#include <cstdio>

// Returns the exit status (command_line/exit_status.h). out takes --help, --version and the summary, err
// the messages and the progress.
int run_mqanalyze(int argc, char **argv, FILE *out, FILE *err);

#endif

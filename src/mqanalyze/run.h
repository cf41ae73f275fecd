// The mqanalyze run: parse the command line, open the sound, analyse it
// frame by frame on several threads, track the peaks in frame order and
// write the SDIF file.
#ifndef TRACKWELD_MQANALYZE_RUN_H
#define TRACKWELD_MQANALYZE_RUN_H

#include <cstdio>

constexpr int MQANALYZE_OK = 0;
constexpr int MQANALYZE_FAILED = 2;   // usage error, unreadable sound, or output not written

// Returns the exit status. out takes --help, --version and the summary, err
// the messages and the progress.
int run_mqanalyze(int argc, char **argv, FILE *out, FILE *err);

#endif

// The mqsynth run: parse the command line, read the MQ file through once to
// check it and learn what it holds, then render it to the sound file.
#ifndef TRACKWELD_MQSYNTH_MQSYNTH_H
#define TRACKWELD_MQSYNTH_MQSYNTH_H

#include <cstdio>

constexpr int MQSYNTH_OK = 0;
constexpr int MQSYNTH_FAILED = 2;   // usage error, unreadable MQ file, or output not written

// Returns the exit status. out takes --help and --version, err the messages.
int run_mqsynth(int argc, char **argv, FILE *out, FILE *err);

#endif

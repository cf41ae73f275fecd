// The mqsynth run: parse the command line, read the MQ file through once to
// check it and learn what it holds, then render it to the sound file.
#ifndef TRACKWELD_MQSYNTH_MQSYNTH_H
#define TRACKWELD_MQSYNTH_MQSYNTH_H

#include <cstdio>

// Returns the exit status (command_line/exit_status.h). out takes --help and --version, err the messages.
int run_mqsynth(int argc, char **argv, FILE *out, FILE *err);

#endif

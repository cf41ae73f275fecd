// The mqedit run: parse the command line, read the MQ file's header, survey
// its tracks when a step needs whole tracks, then write the edited records
// and a header recomputed from them.
#ifndef TRACKWELD_MQEDIT_MQEDIT_H
#define TRACKWELD_MQEDIT_MQEDIT_H

#include <cstdio>

// Returns the exit status (command_line/exit_status.h). out takes --help, --version and the summary,
// err the messages.
int run_mqedit(int argc, char **argv, FILE *out, FILE *err);

#endif

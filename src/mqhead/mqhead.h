// mqhead: writes a head file, the analysis header trackweld starts from,
// from nothing or from the header of an existing head or MQ file.
#ifndef TRACKWELD_MQHEAD_MQHEAD_H
#define TRACKWELD_MQHEAD_MQHEAD_H

#include <cstddef>
#include <cstdio>

#include "mqfile/analysis_header.h"

// A fresh header: ten empty strings (heap buffers the header owns), ten
// zero values. 0, or -1 when memory runs out.
int init_empty_header(AnalysisHeader *header);

// Replaces string n (1-based) by the length bytes of text. Refused with -1
// when they hold a NUL, -2 when they do not fit a head file (more than
// HEAD_STRING_MAX - 1 bytes), -3 when memory runs out; the header is then
// unchanged.
int set_head_string(AnalysisHeader *header, int n, const char *text, size_t length);

// Writes header to path through a temporary file beside it, renamed over
// path once complete, so that path is either the whole new head file or
// left as it was (a device or a pipe is written in place). 0, or -1 after
// the reason on err.
int write_head_file(const char *path, AnalysisHeader *header, FILE *err);

// The whole program; returns the exit status (command_line/exit_status.h).
int run_mqhead(int argc, char **argv, FILE *out, FILE *err);

#endif

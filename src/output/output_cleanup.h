// The temporary files being written, known to the signal handler that
// removes them when a signal ends the run: every signal whose default
// action ends the process and that can be caught, from SIGINT and SIGTERM
// to SIGXFSZ, SIGALRM, the real-time signals and a crash's SIGSEGV. Only
// output_file.cpp uses it.
#ifndef TRACKWELD_OUTPUT_OUTPUT_CLEANUP_H
#define TRACKWELD_OUTPUT_OUTPUT_CLEANUP_H

#include <signal.h>

// Blocks those signals, so that a temporary file can be created and
// recorded with no signal in between; restore with end_output_guard.
void begin_output_guard(sigset_t *saved);
void end_output_guard(const sigset_t *saved);

// Records path for removal on one of those signals, installing the handler
// the first time (a signal the run was started ignoring stays ignored, and
// one that has a handler already keeps it); 0, or -1 when no more can be
// recorded or the path is too long.
int remember_temp_file(const char *path);

// Forgets path once it is renamed or removed.
void forget_temp_file(const char *path);

#endif

// The temporary files being written, known to the signal handler that
// removes them when SIGINT, SIGTERM, SIGHUP or SIGPIPE ends the run. Only
// output_file.cpp uses it.
#ifndef TRACKWELD_TOOLKIT_OUTPUT_CLEANUP_H
#define TRACKWELD_TOOLKIT_OUTPUT_CLEANUP_H

#include <signal.h>

// Blocks the four signals, so that a temporary file can be created and
// recorded with no signal in between; restore with end_output_guard.
void begin_output_guard(sigset_t *saved);
void end_output_guard(const sigset_t *saved);

// Records path for removal on one of the four signals, installing the
// handler the first time (a signal the run was started ignoring stays
// ignored); 0, or -1 when no more can be recorded.
int remember_temp_file(const char *path);

// Forgets path once it is renamed or removed.
void forget_temp_file(const char *path);

#endif

// Ending a conversion on a fatal error: the message on standard error, then
// exit status 1; the exit flushes and closes the streams still open.
#ifndef TRACKWELD_DRIVER_FATAL_H
#define TRACKWELD_DRIVER_FATAL_H

#include "driver/run_state.h"

[[noreturn]] void fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The same, closing the SDIF and head files first.
[[noreturn]] void fatal_closing_inputs(RunState *run, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif

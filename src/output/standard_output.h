// Whether what a tool wrote on standard output reached it: a help text, a
// version or a report that cannot be written fails the run.
#ifndef TRACKWELD_OUTPUT_STANDARD_OUTPUT_H
#define TRACKWELD_OUTPUT_STANDARD_OUTPUT_H

#include <cstdio>

// Flushes out; true when everything written on it so far reached it.
bool standard_output_reached(FILE *out);

// Flushes out; 0, or -1 after "TOOL: write error on standard output" on err.
int standard_output_written(FILE *out, FILE *err, const char *tool);

#endif

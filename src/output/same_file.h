// Whether two names reach the same file, so that a tool never writes its
// output over one of its inputs.
#ifndef TRACKWELD_OUTPUT_SAME_FILE_H
#define TRACKWELD_OUTPUT_SAME_FILE_H

#include <cstdio>

// True when a and b both exist and are one file (through links too).
bool same_file(const char *a, const char *b);

// 0, or -1 after "TOOL: OUTPUT: will not write WHAT" on err when output
// names input: the same words, or the same file.
int refuse_output_over_input(const char *input, const char *output, const char *tool, const char *what, FILE *err);

#endif

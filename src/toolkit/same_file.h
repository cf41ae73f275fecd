// Whether two names reach the same file, so that a tool never writes its
// output over one of its inputs.
#ifndef TRACKWELD_TOOLKIT_SAME_FILE_H
#define TRACKWELD_TOOLKIT_SAME_FILE_H

// True when a and b both exist and are one file (through links too).
bool same_file(const char *a, const char *b);

#endif

// One sdiftracks run: the command line, the survey of the input, and the
// output written under a temporary name and renamed into place.
#ifndef TRACKWELD_SDIFTRACKS_RUN_H
#define TRACKWELD_SDIFTRACKS_RUN_H

#include <cstdio>

// Exit status: 0 on success, 2 on any failure (its message on err, nothing
// left under the output's name).
int run_sdiftracks(int argc, char **argv, FILE *out, FILE *err);

#endif

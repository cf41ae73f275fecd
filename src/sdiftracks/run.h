// One sdiftracks run: the command line, the survey of the input, and the
// output written under a temporary name and renamed into place.
#ifndef TRACKWELD_SDIFTRACKS_RUN_H
#define TRACKWELD_SDIFTRACKS_RUN_H

#include <cstdio>

// Exit status: 0 on success, 2 on any failure (its message on err, nothing
// left under the output's name).
int run_sdiftracks(int argc, char **argv, FILE *out, FILE *err);

// What a run did with an input whose bytes the output would hold unchanged,
// and whether it may take the short way there: with copy_allowed false, it
// takes the long way whatever the input, its survey reading every row and
// its second reading writing the frames one by one.
struct TracksCopyChoice {
    bool copy_allowed = true;
    bool copied = false;   // set by the run: the output is the input copied whole
};

// run_sdiftracks, told whether it may copy the input and telling whether it did.
int run_sdiftracks_choosing(int argc, char **argv, FILE *out, FILE *err, TracksCopyChoice *choice);

#endif

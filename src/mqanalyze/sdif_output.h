// The SDIF file mqanalyze writes, through the project's SDIF writer: the
// file header, then one 1TRC frame of stream 0 a hop. It appears under its
// name only once whole (see output/output_file.h).
#ifndef TRACKWELD_MQANALYZE_SDIF_OUTPUT_H
#define TRACKWELD_MQANALYZE_SDIF_OUTPUT_H

#include <cstdio>
#include <vector>

#include "mqanalyze/tracking.h"
#include "output/output_file.h"

struct SdifOutput {
    const char *path = nullptr;
    OutputFile target;
    FILE *stream = nullptr;
    std::vector<float> rows;     // one frame's rows, four values each
    long long frames = 0;        // frames written
    long long peaks = 0;         // rows written
};

// Creates the file and writes its header, refused when its file system
// cannot hold bytes (0: not known); 0, or -1 after the reason on err.
int open_sdif_output(SdifOutput *output, const char *path, double bytes, FILE *err);

// The frame at time of the tracked peaks; 0, or -1 after the reason on err.
int write_analysis_frame(SdifOutput *output, double time, const TrackedFrame *frame, FILE *err);

// Flushes and gives the file its name; 0, or -1 after the reason on err
// with nothing left.
int finish_sdif_output(SdifOutput *output, FILE *err);

// Removes what was written.
void abandon_sdif_output(SdifOutput *output);

#endif

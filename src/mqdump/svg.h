// The --svg picture of the tracks: time across, frequency up, every link a
// stroke that grows darker and wider with amplitude; at most a few
// megabytes whatever the file's size.
#ifndef TRACKWELD_MQDUMP_SVG_H
#define TRACKWELD_MQDUMP_SVG_H

#include <cstdio>

#include "mqdump/options.h"
#include "mqdump/record_walk.h"

// What the first pass finds: the records, the range's extent and the links
// the picture would draw.
struct SvgSurvey {
    long records = 0;
    long first = -1, last = -1;   // records inside the range, -1 for none
    double highest_freq = 0.0;    // of the drawable peaks in the range
    double largest_amp = 0.0;     // over the whole file, for a header without maxamp
    long links = 0;               // drawable links with both ends in the range
};

void survey_svg(RecordWalk *walk, const DumpOptions *options, SvgSurvey *survey);

// Writes the SVG document for the records of walk (opened afresh) inside the
// range of options; the title names the file as name.
void write_svg(FILE *out, RecordWalk *walk, const SvgSurvey *survey, const DumpOptions *options, const char *name);

#endif

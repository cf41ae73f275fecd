// The --svg picture of the tracks: time across, frequency up, every link a
// stroke that grows darker and wider with amplitude; at most a few
// megabytes whatever the file's size.
#ifndef TRACKWELD_MQDUMP_SVG_H
#define TRACKWELD_MQDUMP_SVG_H

#include <cstdio>

#include "mqdump/options.h"
#include "mqdump/plot_survey.h"
#include "mqdump/record_walk.h"

// Writes the SVG document for the records of walk (opened afresh) inside the
// range of options, from their survey_plot; the title names the file as name.
void write_svg(FILE *out, RecordWalk *walk, const PlotSurvey *survey, const DumpOptions *options, const char *name);

#endif

// The first pass of the two pictures, --svg and --html: the records, the
// range's extent, its peaks and links, which peaks can be drawn, and the
// amplitude the pictures measure levels against.
#ifndef TRACKWELD_MQDUMP_PLOT_SURVEY_H
#define TRACKWELD_MQDUMP_PLOT_SURVEY_H

#include "mqdump/options.h"
#include "mqdump/record_walk.h"

struct PlotSurvey {
    long records = 0;               // in the file
    long first = -1, last = -1;     // records inside the range, -1 for none
    long peaks = 0;                 // in the range
    long links = 0;                 // in the range, with both ends in it
    long drawable_links = 0;        // of those, the ones with both ends drawable
    double highest_freq = 0.0;      // of the drawable peaks in the range
    double largest_amp = 0.0;       // over the whole file, for a header without maxamp
};

// True when a picture can place the peak: a finite frequency above 0.
bool plot_drawable(const MqPeak &p);

// Walks every record of walk into survey.
void survey_plot(RecordWalk *walk, const DumpOptions *options, PlotSurvey *survey);

// The header's maxamp when it is usable, else the survey's largest
// amplitude, else 1.
double plot_amp_reference(const AnalysisHeader *header, const PlotSurvey *survey);

#endif

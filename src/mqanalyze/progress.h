// The one-line progress of a long analysis: shown on standard error only
// when it is a terminal and the analysis has taken more than a second,
// updated a few times a second, and erased at the end.
#ifndef TRACKWELD_MQANALYZE_PROGRESS_H
#define TRACKWELD_MQANALYZE_PROGRESS_H

#include <cstdio>

struct AnalysisProgress {
    FILE *err = nullptr;
    bool enabled = false;     // err is a terminal
    bool shown = false;       // a line is on the terminal
    double start = 0;         // seconds, monotonic
    double last_shown = 0;
    long total = 0;           // frames of the whole analysis
    int width = 0;            // characters of the line last shown
};

void begin_analysis_progress(AnalysisProgress *progress, FILE *err, long total_frames);
void show_analysis_progress(AnalysisProgress *progress, long frames_done);
void end_analysis_progress(AnalysisProgress *progress);

#endif

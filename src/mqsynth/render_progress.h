// The one-line progress of a long render: shown on standard error only when
// it is a terminal and the render has taken more than a second, updated a
// few times a second, and erased at the end.
#ifndef TRACKWELD_MQSYNTH_RENDER_PROGRESS_H
#define TRACKWELD_MQSYNTH_RENDER_PROGRESS_H

#include <cstdio>

struct RenderProgress {
    FILE *err = nullptr;
    bool enabled = false;     // err is a terminal
    bool shown = false;       // a line is on the terminal
    double start = 0;         // seconds, monotonic
    double last_shown = 0;
    long total = 0;           // steps of the whole render
    int width = 0;            // characters of the line last shown
};

void begin_render_progress(RenderProgress *progress, FILE *err, long total_steps);
void show_render_progress(RenderProgress *progress, long steps_done);
void end_render_progress(RenderProgress *progress);

#endif

// The converter's progress line: on a terminal only, for a run longer than
// a second, the share of the SDIF input read so far, erased before the run
// summary. Anywhere else it prints nothing at all.
#ifndef TRACKWELD_DRIVER_PROGRESS_H
#define TRACKWELD_DRIVER_PROGRESS_H

#include <cstdio>

constexpr double PROGRESS_DELAY = 1.0;      // seconds before the line first shows
constexpr double PROGRESS_INTERVAL = 0.25;  // seconds between updates

struct Progress {
    bool enabled = false;       // the terminal is a TTY and the input's size is known
    FILE *terminal = nullptr;   // where the line goes (standard error)
    long long input_size = 0;   // bytes
    double start = 0.0;         // steady-clock seconds at the start of the frame loop
    double next_update = 0.0;   // no line before this time
    int shown = 0;              // characters of the line now on the terminal
};

// Enables the line when terminal is a TTY and input a regular file that is
// not empty; takes the start time.
void start_progress(Progress *progress, FILE *input, FILE *terminal);

// Called once per frame: redraws the line when its time has come.
void update_progress(Progress *progress, FILE *input);

// Draws the line for position bytes read at steady-clock time now, when the
// delay has passed and the last update is long enough ago.
void show_progress_at(Progress *progress, double now, long long position);

// Erases the line, if one is shown.
void end_progress(Progress *progress);

#endif

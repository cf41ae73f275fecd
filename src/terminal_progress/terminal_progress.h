// The one-line progress of a long piece of work, "TOOL: DOING, N% done":
// shown on standard error only when it is a terminal and the work has taken
// more than a second, updated a few times a second, and erased at the end.
#ifndef TRACKWELD_TERMINAL_PROGRESS_TERMINAL_PROGRESS_H
#define TRACKWELD_TERMINAL_PROGRESS_TERMINAL_PROGRESS_H

#include <cstdio>

struct TerminalProgress {
    FILE *err = nullptr;
    const char *doing = "";   // what the line says before ", N% done"
    bool enabled = false;     // err is a terminal
    bool shown = false;       // a line is on the terminal
    double start = 0;         // seconds, monotonic
    double last_shown = 0;
    long total = 0;           // units of the whole work
    int width = 0;            // characters of the line last shown
};

// Starts the clock for total units of work; doing is the line's wording,
// such as "mqsynth: rendering", and must outlive the progress.
void begin_terminal_progress(TerminalProgress *progress, FILE *err, long total, const char *doing);
// Shows the line for done units, when it is time to.
void show_terminal_progress(TerminalProgress *progress, long done);
// Erases the line, if one is shown.
void end_terminal_progress(TerminalProgress *progress);

#endif

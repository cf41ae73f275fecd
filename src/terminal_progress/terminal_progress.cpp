// Progress on a terminal: the monotonic clock, the pace of the updates and
// the line that is drawn over and erased.
#include "terminal_progress/terminal_progress.h"

#include <unistd.h>

#include <ctime>

// Keeps one line redrawn in place: begin decides once whether to draw at all, show drops calls
// that come too soon, and end blanks only what show left.
static double progress_clock()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void begin_terminal_progress(TerminalProgress *p, FILE *err, long total, const char *doing)
{
    p->err = err;
    p->doing = doing;
    p->enabled = isatty(fileno(err)) == 1;
    p->shown = false;
    p->start = progress_clock();
    p->last_shown = p->start;
    // At least 1, so the percentage never divides by zero.
    p->total = total > 0 ? total : 1;
    p->width = 0;
}

void show_terminal_progress(TerminalProgress *p, long done)
{
    if (!p->enabled)
        return;
    double now = progress_clock();
    if (now - p->start < 1.0 || now - p->last_shown < 0.2)
        return;
    p->last_shown = now;
    int percent = static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(p->total));
    // fprintf counts the carriage return, which fills no column: "\rab, 5% done" gives 12, so
    // width is 11.
    p->width = std::fprintf(p->err, "\r%s, %d%% done", p->doing, percent) - 1;
    std::fflush(p->err);
    p->shown = true;
}

void end_terminal_progress(TerminalProgress *p)
{
    if (!p->shown)
        return;
    // Pads an empty string to width spaces, then returns to the first column.
    std::fprintf(p->err, "\r%*s\r", p->width, "");
    std::fflush(p->err);
    p->shown = false;
}

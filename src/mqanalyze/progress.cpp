// Progress on a terminal, shown after each batch of frames.
#include "mqanalyze/progress.h"

#include <unistd.h>

#include <ctime>

// Keeps one status line rewritten in place, with its state in an AnalysisProgress.
// begin_analysis_progress must run first, as it starts the clock and settles whether err is a
// terminal; the end call blanks whatever line is still shown.
static double analysis_clock()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void begin_analysis_progress(AnalysisProgress *p, FILE *err, long total_frames)
{
    p->err = err;
    p->enabled = isatty(fileno(err)) == 1;
    p->shown = false;
    p->start = analysis_clock();
    p->last_shown = p->start;
    p->total = total_frames > 0 ? total_frames : 1;
    p->width = 0;
}

void show_analysis_progress(AnalysisProgress *p, long done)
{
    if (!p->enabled)
        return;
    double now = analysis_clock();
    if (now - p->start < 1.0 || now - p->last_shown < 0.2)
        return;
    p->last_shown = now;
    int percent = static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(p->total));
    // fprintf also counts the carriage return, which takes no column: at 5% it returns 30 and the
    // width is 29.
    p->width = std::fprintf(p->err, "\rmqanalyze: analysing, %d%% done", percent) - 1;
    std::fflush(p->err);
    p->shown = true;
}

void end_analysis_progress(AnalysisProgress *p)
{
    if (!p->shown)
        return;
    std::fprintf(p->err, "\r%*s\r", p->width, "");
    std::fflush(p->err);
    p->shown = false;
}

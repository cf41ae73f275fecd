// Render progress on a terminal. The clock is read at most once every few hundred
// steps, so that the render does not pay for it.
#include "mqsynth/render_progress.h"

#include <unistd.h>

#include <ctime>

static double now_seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void begin_render_progress(RenderProgress *p, FILE *err, long total_steps)
{
    p->err = err;
    p->enabled = isatty(fileno(err)) == 1;
    p->shown = false;
    p->start = now_seconds();
    p->last_shown = p->start;
    p->total = total_steps > 0 ? total_steps : 1;
    p->width = 0;
}

void show_render_progress(RenderProgress *p, long done)
{
    if (!p->enabled || done % 256 != 0)
        return;
    double now = now_seconds();
    if (now - p->start < 1.0 || now - p->last_shown < 0.2)
        return;
    p->last_shown = now;
    int percent = static_cast<int>(100.0 * static_cast<double>(done) / static_cast<double>(p->total));
    p->width = std::fprintf(p->err, "\rmqsynth: rendering, %d%% done", percent) - 1;
    std::fflush(p->err);
    p->shown = true;
}

void end_render_progress(RenderProgress *p)
{
    if (!p->shown)
        return;
    std::fprintf(p->err, "\r%*s\r", p->width, "");
    std::fflush(p->err);
    p->shown = false;
}

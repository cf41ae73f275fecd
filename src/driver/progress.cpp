// The progress line on standard error: redrawn in place with a carriage
// return, a few times a second at most, and overwritten with blanks at the
// end so that the summary starts on a clean line.
#include "driver/progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

static double steady_seconds()
{
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

void start_progress(Progress *progress, FILE *input, FILE *terminal)
{
    *progress = Progress{};
    struct stat st;
    if (input == nullptr || terminal == nullptr || isatty(fileno(terminal)) != 1 ||
        fstat(fileno(input), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0)
        return;
    progress->enabled = true;
    progress->terminal = terminal;
    progress->input_size = st.st_size;
    progress->start = steady_seconds();
    progress->next_update = progress->start + PROGRESS_DELAY;
}

void update_progress(Progress *progress, FILE *input)
{
    if (!progress->enabled)
        return;
    double now = steady_seconds();
    if (now < progress->next_update)
        return;
    show_progress_at(progress, now, std::ftell(input));
}

void show_progress_at(Progress *progress, double now, long long position)
{
    if (!progress->enabled || now < progress->next_update || position < 0)
        return;
    progress->next_update = now + PROGRESS_INTERVAL;
    long long percent = position >= progress->input_size ? 100 : position * 100 / progress->input_size;
    int width = std::fprintf(progress->terminal, "\rtrackweld: %3lld%% of the input read", percent);
    if (width > 0)
        progress->shown = width - 1;
    std::fflush(progress->terminal);
}

void end_progress(Progress *progress)
{
    if (!progress->enabled || progress->shown == 0)
        return;
    std::fprintf(progress->terminal, "\r%*s\r", progress->shown, "");
    std::fflush(progress->terminal);
    progress->shown = 0;
}

// The driver's fatal exits.
#include "driver/fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Both functions print the formatted message to standard error and end the process with status 1,
// so callers need no code after them.
void fatal(const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::exit(1);
}

void fatal_closing_inputs(RunState *run, const char *format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    // Either input may still be unopened, and fclose must not get null.
    if (run->infile != nullptr)
        std::fclose(run->infile);
    if (run->headfile != nullptr)
        std::fclose(run->headfile);
    std::exit(1);
}

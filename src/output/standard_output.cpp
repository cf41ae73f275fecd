// Flushing standard output and saying so when it fails.
#include "output/standard_output.h"

bool standard_output_reached(FILE *out)
{
    // A write that failed earlier leaves the error indicator set even when
    // the flush itself succeeds.
    return std::fflush(out) == 0 && std::ferror(out) == 0;
}

int standard_output_written(FILE *out, FILE *err, const char *tool)
{
    if (!standard_output_reached(out)) {
        std::fprintf(err, "%s: write error on standard output\n", tool);
        return -1;
    }
    return 0;
}

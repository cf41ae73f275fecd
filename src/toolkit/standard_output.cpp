// Flushing standard output and saying so when it fails.
#include "toolkit/standard_output.h"

int standard_output_written(FILE *out, FILE *err, const char *tool)
{
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "%s: write error on standard output\n", tool);
        return -1;
    }
    return 0;
}

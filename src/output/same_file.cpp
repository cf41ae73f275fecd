// same_file, by the files' identities rather than their names.
#include "output/same_file.h"

#include <cstring>
#include <filesystem>
#include <system_error>

// Tells whether an output would overwrite an input; a failed lookup counts as different files.
bool same_file(const char *a, const char *b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

int refuse_output_over_input(const char *input, const char *output, const char *tool, const char *what, FILE *err)
{
    // Equal names are refused even when no such file exists, where same_file gives false.
    if (std::strcmp(input, output) != 0 && !same_file(input, output))
        return 0;
    std::fprintf(err, "%s: %s: will not write %s\n", tool, output, what);
    return -1;
}

// same_file, by the files' identities rather than their names.
#include "toolkit/same_file.h"

#include <filesystem>
#include <system_error>

bool same_file(const char *a, const char *b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

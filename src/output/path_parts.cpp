// Splitting a path at its last slash.
#include "output/path_parts.h"

// Both functions split the text alone, without asking the file system: "a/b/" gives directory
// "a/b" and an empty name.
std::string directory_of_path(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // The cut below would return an empty string here.
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string name_of_path(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

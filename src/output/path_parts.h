// The parts of a file path the tools name files by: its directory and the
// name after the last slash.
#ifndef TRACKWELD_OUTPUT_PATH_PARTS_H
#define TRACKWELD_OUTPUT_PATH_PARTS_H

#include <string>

// The directory part of path: "." when it has none, "/" for a name in the
// root directory.
std::string directory_of_path(const std::string &path);

// The part of path after its last slash; the whole path when it has none.
std::string name_of_path(const std::string &path);

#endif

// An output file that appears under its name only once it is whole: a new
// name or a regular file is written under a temporary name beside it and
// renamed over it at the end, so that a failed run leaves no partial file
// and an old file stays as it was; a device or a pipe is written in place.
#ifndef TRACKWELD_TOOLKIT_OUTPUT_FILE_H
#define TRACKWELD_TOOLKIT_OUTPUT_FILE_H

#include <string>

struct OutputFile {
    std::string path;        // the file to end up with; a link is followed to the file it names
    std::string temp_path;   // the name written under until then; empty when written in place
    int fd = -1;             // open for writing; -1 when not open
};

// True when path names something that is neither a regular file nor a
// directory (a device, a pipe): such an output is written in place.
bool output_in_place(const char *path);

// Opens path for writing as described above, with the permissions of a new
// file (0666 less the umask); 0, or -1 with errno set and nothing left
// (EISDIR for a directory).
int open_output_file(OutputFile *file, const char *path);

// Gives the temporary file its final name (the descriptor must be closed
// by then); 0, or -1 with errno set, the temporary file then removed.
int commit_output_file(OutputFile *file);

// Removes the temporary file of an output that will not be completed.
void discard_output_file(OutputFile *file);

#endif

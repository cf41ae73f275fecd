// The one way every tool writes its output file: it appears under its name
// only once it is whole. A new name or a regular file is written under a
// hidden temporary name beside it and renamed over it at the end, so that a
// failed run leaves no partial file and an old file stays as it was; a
// device or a pipe is written in place. The temporary name fits wherever
// the output's own name fits; a file replaced keeps its permissions; a
// signal that ends the run removes the temporary file first (every signal
// whose default action ends a process and that can be caught, SIGXFSZ of a
// file-size limit and a crash's SIGSEGV among them, output_cleanup.h).
// SIGKILL, which no program can catch, leaves it, and so does a crash that
// overflows the stack, where no handler can run.
#ifndef TRACKWELD_OUTPUT_OUTPUT_FILE_H
#define TRACKWELD_OUTPUT_OUTPUT_FILE_H

#include <cstdint>
#include <cstdio>
#include <string>

struct OutputFile {
    std::string path;        // the file to end up with; a link is followed to the file it names
    std::string temp_path;   // the name written under until then; empty when written in place
    int fd = -1;             // open for writing; -1 when not open
    // The words of the messages about it, set by open_checked_output:
    // "TOOL: NAME: ..." about "the KIND" ("SDIF file", "page").
    const char *tool = "";
    const char *name = "";
    const char *kind = "";
};

// True when path names something that is neither a regular file nor a
// directory (a device, a pipe): such an output is written in place.
bool output_in_place(const char *path);

// Opens path for writing as described above: a new file with the
// permissions of a new file (0666 less the umask), a replaced one with its
// own; 0, or -1 with errno set and nothing left (EISDIR for a directory).
int open_output_file(OutputFile *file, const char *path);

// The bytes free for the output on its file system, or -1 when unknown or
// when the output is written in place (a device or a pipe holds any size).
int64_t output_room(const OutputFile *file);

// 0 when an output of bytes fits in output_room (or the room is unknown);
// otherwise -1 after "TOOL: NAME: the output would take N bytes, and its
// file system has M free" on err, the temporary file then removed and its
// descriptor closed. Call it before anything is written.
int refuse_output_beyond_room(OutputFile *file, double bytes, const char *tool, const char *name, FILE *err);

// Gives the temporary file its final name (the descriptor must be closed
// by then); 0, or -1 with errno set, the temporary file then removed.
int commit_output_file(OutputFile *file);

// Removes the temporary file of an output that will not be completed.
void discard_output_file(OutputFile *file);

// How a tool writes an output file, in two calls: open it with its room
// checked, write, then close and commit it. On a failure each says why on
// err, as "TOOL: NAME: cannot create the KIND: REASON", "TOOL: NAME: write
// error: REASON" or "TOOL: NAME: cannot give the KIND its name: REASON",
// and leaves nothing behind. No call syncs the file to the disk (HACKING.md
// says why).

// open_output_file, then refuse_output_beyond_room for bytes (0: not
// known); 0 with file->fd open, or -1 after the message.
int open_checked_output(OutputFile *file, const char *path, double bytes, const char *tool, const char *kind,
                        FILE *err);

// open_checked_output with a stream over the descriptor, which the stream
// then owns (file->fd is -1); the stream, or null after the message.
FILE *open_output_stream(OutputFile *file, const char *path, double bytes, const char *tool, const char *kind,
                         FILE *err);

// Flushes and closes stream, the output written whole only when no write
// on it failed; 0, or -1 after "write error" with the file discarded.
int close_output_stream(OutputFile *file, FILE *stream, FILE *err);

// commit_output_file; 0, or -1 after the message with nothing left.
int commit_output(OutputFile *file, FILE *err);

// close_output_stream, then commit_output: the one call that ends a
// stream written whole; 0, or -1 after the message with nothing left.
int finish_output_stream(OutputFile *file, FILE *stream, FILE *err);

// Closes stream (if any) and discards the file: an output abandoned.
void abandon_output_stream(OutputFile *file, FILE *stream);

#endif

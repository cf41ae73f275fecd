// A FLAC stream read through a pipe. libsndfile reads most formats from a
// pipe itself, but its FLAC decoder wants the stream's first bytes again
// after the format has been recognised from them, and a pipe cannot give
// them twice: such a stream is read through libsndfile's virtual I/O over a
// reader that keeps the stream's first bytes.
#ifndef TRACKWELD_MQANALYZE_PIPE_FLAC_H
#define TRACKWELD_MQANALYZE_PIPE_FLAC_H

#include <sndfile.h>

#include <vector>

struct PipeStream {
    int fd = -1;
    std::vector<unsigned char> start;   // the stream's first bytes, as read
    long long position = 0;             // of the next byte given to libsndfile
    long long taken = 0;                // bytes read from the pipe
    bool ended = false;                 // the pipe has given its last byte
};

// True when the pipe fd holds a FLAC stream, seen without taking anything
// from it (it waits for the first four bytes or the pipe's end).
bool pipe_holds_flac(int fd);

// Opens the FLAC stream of the pipe fd through stream, which must outlive
// the SNDFILE; as sf_open does.
SNDFILE *open_pipe_flac(PipeStream *stream, int fd, SF_INFO *info);

#endif

// The sound analysed, read through libsndfile in blocks: one channel, or the
// mean of all channels, as double-precision samples on the scale [-1, 1].
// A sound whose length its header does not give (a FLAC or Ogg file written
// through a pipe, a cut Ogg file, standard input, a named pipe) is read to
// its end.
#ifndef TRACKWELD_MQANALYZE_SOUND_INPUT_H
#define TRACKWELD_MQANALYZE_SOUND_INPUT_H

#include <sndfile.h>

#include <cstdio>
#include <vector>

#include "mqanalyze/pipe_flac.h"

struct SoundInput {
    const char *path = nullptr;    // "-" for standard input
    SNDFILE *file = nullptr;
    int rate = 0;                  // samples a second
    int channels = 0;
    long long frames = 0;          // samples of one channel, as the file says; -1 when it does not say
    long channel = 0;              // 1-based channel read; 0: the mean of all
    long long read = 0;            // samples given so far
    bool ended = false;            // a sound of unknown length has given its last sample
    std::vector<double> interleaved;   // one block as libsndfile gives it
    int pipe_fd = -1;              // a named pipe opened here, closed at the end
    PipeStream pipe;               // a FLAC stream from a pipe
};

// Opens path ("-": standard input) and checks it holds sound: 0, or -1
// after the reason on err.
int open_sound_input(SoundInput *input, const char *path, long channel, FILE *err);

// Up to count samples into out; the count given (0 at the end), or -1 after
// the reason on err when the file cannot be read on or a sample read (of
// the channel analysed, or of any channel when they are mixed) is not a
// finite number.
long read_sound_block(SoundInput *input, double *out, long count, FILE *err);

void close_sound_input(SoundInput *input);

#endif

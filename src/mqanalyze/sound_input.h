// The sound analysed, read through libsndfile in blocks: one channel, or the
// mean of all channels, as double-precision samples on the scale [-1, 1].
#ifndef TRACKWELD_MQANALYZE_SOUND_INPUT_H
#define TRACKWELD_MQANALYZE_SOUND_INPUT_H

#include <sndfile.h>

#include <cstdio>
#include <vector>

struct SoundInput {
    const char *path = nullptr;
    SNDFILE *file = nullptr;
    int rate = 0;                  // samples a second
    int channels = 0;
    long long frames = 0;          // samples of one channel, as the file says
    long channel = 0;              // 1-based channel read; 0: the mean of all
    long long read = 0;            // samples given so far
    std::vector<double> interleaved;   // one block as libsndfile gives it
};

// Opens path and checks it holds sound: 0, or -1 after the reason on err.
int open_sound_input(SoundInput *input, const char *path, long channel, FILE *err);

// Up to count samples into out; the count given (0 at the end), or -1 after
// the reason on err when the file cannot be read on.
long read_sound_block(SoundInput *input, double *out, long count, FILE *err);

void close_sound_input(SoundInput *input);

#endif

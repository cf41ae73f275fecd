// The sound a rendering is taken from for --residual, read through
// libsndfile in blocks: the mean of its channels, as double-precision
// samples on the scale [-1, 1]. Its length must be known beforehand.
#ifndef TRACKWELD_MQSYNTH_SOUND_INPUT_H
#define TRACKWELD_MQSYNTH_SOUND_INPUT_H

#include <sndfile.h>

#include <cstdio>
#include <vector>

struct SoundInput {
    const char *path = nullptr;
    SNDFILE *file = nullptr;
    int rate = 0;
    int channels = 0;
    long long frames = 0;              // samples of one channel
    long long read = 0;                // samples given so far
    std::vector<double> interleaved;   // one block as libsndfile gives it
};

// Opens path and checks it holds sound of a known length: 0, or -1 after
// the reason on err.
int open_sound_input(SoundInput *input, const char *path, FILE *err);

// The next count samples into out, zeros past the sound's end; 0, or -1
// after the reason on err when the file cannot be read on or a sample is
// not a finite number.
int read_sound_samples(SoundInput *input, double *out, size_t count, FILE *err);

void close_sound_input(SoundInput *input);

#endif

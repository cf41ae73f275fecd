// The WAV reader of --sound (the underlay and the embedded sound): PCM of
// 8 to 32 bits and IEEE floats of 32 or 64 bits, any number of channels,
// read as the channels' mean.
#ifndef TRACKWELD_MQDUMP_HTML_WAV_H
#define TRACKWELD_MQDUMP_HTML_WAV_H

#include <cstdio>
#include <string>
#include <vector>

struct WavFile {
    FILE *in = nullptr;
    long data_at = 0, frames = 0;
    int channels = 0, bits = 0;
    bool floats = false;
    double rate = 0;
};

// Opens the WAV file at path and finds its samples; false after writing
// why into *why (wav->in, when not null, is still to be closed).
bool open_wav(const char *path, WavFile *wav, std::string *why);

// Samples from..from + n - 1 of the channels' mean, zero outside the sound
// and for samples that are not finite.
void read_mono(WavFile *wav, long from, long n, std::vector<float> *out, std::vector<unsigned char> *buffer);

#endif

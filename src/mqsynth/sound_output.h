// The sound file mqsynth writes, through libsndfile: the format from OUT's
// extension and --bits, the gain and the clipping of integer samples, and a
// file that appears under OUT's name only once it is complete. It is written
// under a temporary name in OUT's directory and renamed at the end; a device
// or a pipe named as OUT is written directly.
#ifndef TRACKWELD_MQSYNTH_SOUND_OUTPUT_H
#define TRACKWELD_MQSYNTH_SOUND_OUTPUT_H

#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mqsynth/options.h"
#include "output/output_file.h"

struct SoundOutput {
    std::string path;           // OUT
    OutputFile target;          // the file written, under a temporary name until finished
    SNDFILE *file = nullptr;
    int format = 0;             // libsndfile's major format | subtype
    bool integer = false;       // integer samples, which clip
    float gain = 1;
    long long clipped = 0;      // samples beyond full scale, clipped
    double room_needed = 0;     // bytes the run needs beside OUT at most; 0 when unknown
    std::vector<float> scaled;  // the samples of one write after gain and clipping
};

// The libsndfile format for path's extension and bits; 0 on success, -1
// after writing a usage error to err.
int choose_sound_format(const char *path, SampleBits bits, int *format, FILE *err);

// How many samples a file of format holds: a WAV or AIFF file counts its
// data in 32 bits, a FLAC file its samples in 36.
double sound_format_capacity(int format);

// The bytes of a file of format holding samples, at most; 0 for FLAC,
// whose compressed size is not known beforehand.
double sound_file_bytes(int format, double samples);

// Creates the sound file (under its temporary name), refused before anything
// is written when its file system has less room than output->room_needed;
// 0 on success, -1 after writing the reason to err.
int open_sound_output(SoundOutput *output, const char *path, int format, int rate, FILE *err);

// Writes count samples times the gain, a NaN as 0, clipping integer
// samples to full scale and counting those clipped; 0 on success, -1 after
// writing the reason to err.
int write_sound(SoundOutput *output, const float *samples, size_t count, FILE *err);

// Completes the file and gives it OUT's name; 0 on success, -1 after writing
// the reason to err (no file is then left under either name).
int finish_sound_output(SoundOutput *output, FILE *err);

// Closes and removes a file that will not be completed.
void abandon_sound_output(SoundOutput *output);

#endif

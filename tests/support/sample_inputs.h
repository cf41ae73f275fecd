// Small SDIF inputs that exercise many paths of the converter at once, shared
// by the sweep tests and the fuzzing seeds; the beginnings of sound files
// that the MQ readers refuse.
#ifndef TRACKWELD_TESTS_SAMPLE_INPUTS_H
#define TRACKWELD_TESTS_SAMPLE_INPUTS_H

#include "support/fixture_builder.h"

// Two streams and frames of several matrices: a long file header, frames of
// the second stream passed over, empty frames and matrices, overlapping rows
// and a peak shared by two matrices.
Bytes multi_stream_sample();

struct SoundFileStart {
    const char *format;
    Bytes bytes;   // the first bytes of such a file, as its writers lay them out
};

// The beginnings of a RIFF WAVE, an RF64 WAVE, an AIFF, an AIFF-C, a FLAC
// and an Ogg file, followed by a few samples' worth of bytes.
std::vector<SoundFileStart> sound_file_starts();

#endif

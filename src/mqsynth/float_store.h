// Unscaled samples kept aside for --normalize: the rendering goes to a
// nameless temporary file of floats in OUT's directory, its peak is taken on
// the way, and the samples are read back once the gain is known, so that
// memory stays bounded however long the sound.
#ifndef TRACKWELD_MQSYNTH_FLOAT_STORE_H
#define TRACKWELD_MQSYNTH_FLOAT_STORE_H

#include <cstddef>
#include <cstdio>
#include <string>

struct FloatStore {
    FILE *stream = nullptr;
    std::string near;        // the path whose directory holds the store
    float peak = 0;          // largest magnitude stored
};

// 0 on success, -1 after writing the reason to err.
int open_float_store(FloatStore *store, const char *beside, FILE *err);
int store_floats(FloatStore *store, const float *samples, size_t count, FILE *err);
// Back to the first sample, for reading with read_floats.
int rewind_float_store(FloatStore *store, FILE *err);
// Up to capacity samples; the number read, 0 at the end, -1 after an error.
long read_floats(FloatStore *store, float *samples, size_t capacity, FILE *err);
void close_float_store(FloatStore *store);

#endif

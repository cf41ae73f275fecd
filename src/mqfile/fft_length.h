// The FFT length an MQ header projects from the lowest frequency of its
// peaks, and fa, the sample rate divided by it: written by the converter
// and recomputed by mqedit from the records it writes.
#ifndef TRACKWELD_MQFILE_FFT_LENGTH_H
#define TRACKWELD_MQFILE_FFT_LENGTH_H

#include <cstdint>

// The longest FFT length projected: the doubling stops at 2^30.
constexpr int32_t FFT_LENGTH_LIMIT = 1 << 30;

// The smallest power of two that is at least 4 and at least twice
// 4 x srate / minfreq truncated, capped at FFT_LENGTH_LIMIT.
int32_t projected_fft_length(float srate, float minfreq);

#endif

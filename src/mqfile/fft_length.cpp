// The projected FFT length: q = (srate / 2) / (minfreq / 8) truncated, then
// doubled from 2 until it reaches q, then doubled once more.
#include "mqfile/fft_length.h"

int32_t projected_fft_length(float srate, float minfreq)
{
    const int32_t half_limit = FFT_LENGTH_LIMIT / 2;
    double q = (srate * 0.5) / (minfreq * 0.125);
    int32_t p = 2;
    if (q >= half_limit) {
        p = half_limit;
    } else {
        int32_t n = static_cast<int32_t>(q);
        while (p < n)
            p = 2 * p;
    }
    return 2 * p;
}

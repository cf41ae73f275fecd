// fft_floor: the floor of mqanalyze's work on a sound: read it through
// libsndfile in blocks and run one real-to-complex FFT of the analysis's
// size a hop, one thread, nothing estimated or written.
//     fft_floor IN.wav RESOLUTION HOP
#include <fftw3.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: fft_floor IN.wav RESOLUTION HOP\n");
        return 2;
    }
    SF_INFO info = {};
    SNDFILE *file = sf_open(argv[1], SFM_READ, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "fft_floor: %s: %s\n", argv[1], sf_strerror(nullptr));
        return 2;
    }
    double span = 4.5 / std::atof(argv[2]) * info.samplerate;
    long window = 2 * static_cast<long>(std::ceil((span - 2) / 2)) + 1;
    // The analysis's FFT length: the least 2^a, 3 x 2^a, 5 x 2^a or
    // 15 x 2^a not below four windows.
    long size = -1;
    for (long odd : {1L, 3L, 5L, 15L}) {
        long s = 2 * odd;
        while (s < 4 * window)
            s *= 2;
        if (size < 0 || s < size)
            size = s;
    }
    double hop = std::atof(argv[3]) * info.samplerate;
    double *in = fftw_alloc_real(static_cast<size_t>(size));
    fftw_complex *out = fftw_alloc_complex(static_cast<size_t>(size / 2 + 1));
    for (long i = 0; i < size; i++)
        in[i] = 0;
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(size), in, out, FFTW_ESTIMATE);
    std::vector<double> block(65536 * static_cast<size_t>(info.channels));
    double next_frame = hop, read = 0, sum = 0;
    for (;;) {
        sf_count_t got = sf_readf_double(file, block.data(), 65536);
        if (got <= 0)
            break;
        read += static_cast<double>(got);
        for (; next_frame <= read; next_frame += hop) {
            in[0] = block[0];
            fftw_execute(plan);
            sum += out[1][0];
        }
    }
    sf_close(file);
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    return sum == 12345.678 ? 1 : 0;
}

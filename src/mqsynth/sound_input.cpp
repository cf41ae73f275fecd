// Reading the sound a rendering is subtracted from: whole blocks of frames,
// each frame's channels averaged.
#include "mqsynth/sound_input.h"

#include <algorithm>
#include <cmath>

int open_sound_input(SoundInput *input, const char *path, FILE *err)
{
    input->path = path;
    // libsndfile wants the format field zero when it opens a file for reading, so the record
    // starts cleared.
    SF_INFO info = {};
    input->file = sf_open(path, SFM_READ, &info);
    if (input->file == nullptr) {
        std::fprintf(err, "mqsynth: %s: not a sound file that can be read (%s)\n", path, sf_strerror(nullptr));
        return -1;
    }
    // Past this check channels is at least 1, which the mean in read_sound_samples divides by. On
    // refusal the handle stays in input->file until close_sound_input.
    if (!info.seekable || info.frames <= 0 || info.frames >= SF_COUNT_MAX || info.channels < 1 ||
        info.samplerate < 1) {
        std::fprintf(err, "mqsynth: %s: a sound whose length its header gives is needed for --residual\n", path);
        return -1;
    }
    input->rate = info.samplerate;
    input->channels = info.channels;
    input->frames = info.frames;
    return 0;
}

int read_sound_samples(SoundInput *input, double *out, size_t count, FILE *err)
{
    size_t channels = static_cast<size_t>(input->channels);
    // With 1000 frames, 900 already read and a count of 256, wanted is 100 and the other 156
    // samples become zeros. At the end wanted is 0 and libsndfile is not called.
    size_t wanted = static_cast<size_t>(std::max(0LL, std::min<long long>(static_cast<long long>(count),
                                                                          input->frames - input->read)));
    input->interleaved.resize(wanted * channels);
    sf_count_t got = wanted > 0 ? sf_readf_double(input->file, input->interleaved.data(),
                                                  static_cast<sf_count_t>(wanted))
                                : 0;
    // A short read is an error rather than padding, so zeros stand only for samples past the
    // header's length.
    if (got != static_cast<sf_count_t>(wanted)) {
        std::fprintf(err, "mqsynth: %s: the sound ends after %lld of the %lld samples its header gives\n",
                     input->path, input->read + std::max<sf_count_t>(got, 0), input->frames);
        return -1;
    }
    for (size_t i = 0; i < wanted; i++) {
        double sum = 0;
        for (size_t c = 0; c < channels; c++)
            sum += input->interleaved[i * channels + c];
        out[i] = sum / static_cast<double>(channels);
        // One NaN or infinite channel makes the mean non-finite, so checking the mean covers them
        // all.
        if (!std::isfinite(out[i])) {
            std::fprintf(err, "mqsynth: %s: sample %lld is not a finite number\n", input->path,
                         input->read + static_cast<long long>(i));
            return -1;
        }
    }
    std::fill(out + wanted, out + count, 0.0);
    // Advances by wanted, not count, so read never passes frames.
    input->read += static_cast<long long>(wanted);
    return 0;
}

void close_sound_input(SoundInput *input)
{
    // The null test and the reset below make a second close harmless.
    if (input->file != nullptr)
        sf_close(input->file);
    input->file = nullptr;
}

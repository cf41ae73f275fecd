// Reading the sound with libsndfile. Samples come as doubles on libsndfile's
// normalised scale, so that integer and float files alike give amplitudes
// for samples in [-1, 1]; several channels are mixed to their mean. A sample
// that is no finite number (a NaN or an infinity in a float file) stops the
// reading: the analysis would spread it over a window's frames.
#include "mqanalyze/sound_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

bool is_standard_input(const char *path)
{
    return std::strcmp(path, "-") == 0;
}

// -1 after the message when a channel read holds a sample that is not a
// finite number in the want samples of interleaved; 0 otherwise.
int refuse_non_finite(const SoundInput *input, const double *in, long want, FILE *err)
{
    size_t channels = static_cast<size_t>(input->channels);
    size_t first = input->channel > 0 ? static_cast<size_t>(input->channel - 1) : 0;
    size_t last = input->channel > 0 ? first : channels - 1;
    for (long i = 0; i < want; i++)
        for (size_t c = first; c <= last; c++) {
            double v = in[static_cast<size_t>(i) * channels + c];
            if (std::isfinite(v))
                continue;
            long long sample = input->read + i;
            std::fprintf(err, "mqanalyze: %s: the sample at %.9g s (sample %lld) of channel %zu is not a finite number (%s)\n",
                         input->path, static_cast<double>(sample) / input->rate, sample, c + 1,
                         std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf");
            return -1;
        }
    return 0;
}

} // namespace

int open_sound_input(SoundInput *input, const char *path, long channel, FILE *err)
{
    input->path = path;
    input->channel = channel;
    SF_INFO info = {};
    int fd = -1;
    if (is_standard_input(path)) {
        fd = STDIN_FILENO;
    } else {
        struct stat st;
        if (stat(path, &st) != 0) {
            std::fprintf(err, "mqanalyze: %s: %s\n", path, std::strerror(errno));
            return -1;
        }
        if (S_ISDIR(st.st_mode)) {
            std::fprintf(err, "mqanalyze: %s: is a directory\n", path);
            return -1;
        }
        if (S_ISFIFO(st.st_mode)) {
            fd = input->pipe_fd = open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                std::fprintf(err, "mqanalyze: %s: %s\n", path, std::strerror(errno));
                return -1;
            }
        }
    }
    struct stat st;
    if (fd < 0)
        input->file = sf_open(path, SFM_READ, &info);
    else if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && pipe_holds_flac(fd))
        input->file = open_pipe_flac(&input->pipe, fd, &info);
    else
        input->file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (input->file == nullptr) {
        std::fprintf(err, "mqanalyze: %s: not a sound file libsndfile can read: %s\n", path, sf_strerror(nullptr));
        return -1;
    }
    input->rate = info.samplerate;
    input->channels = info.channels;
    // libsndfile gives the largest count when the header does not say.
    input->frames = info.frames == SF_COUNT_MAX ? -1 : info.frames;
    if (info.samplerate < 1 || info.channels < 1) {
        std::fprintf(err, "mqanalyze: %s: the file gives no sample rate or no channels\n", path);
        return -1;
    }
    if (channel > info.channels) {
        std::fprintf(err, "mqanalyze: %s: --channel %ld asked for, but the sound has %d channel%s\n", path, channel,
                     info.channels, info.channels == 1 ? "" : "s");
        return -1;
    }
    if (input->frames == 0) {
        std::fprintf(err, "mqanalyze: %s: the sound is empty\n", path);
        return -1;
    }
    // Samples on [-1, 1] whatever the file's format.
    sf_command(input->file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    return 0;
}

long read_sound_block(SoundInput *input, double *out, long count, FILE *err)
{
    bool known = input->frames >= 0;
    long long left = known ? input->frames - input->read : (input->ended ? 0 : count);
    if (left <= 0 || count <= 0)
        return 0;
    size_t channels = static_cast<size_t>(input->channels);
    // At most about a million values at once, however many channels.
    long most = std::max(256L, static_cast<long>((1L << 20) / static_cast<long>(channels)));
    long want = static_cast<long>(std::min<long long>(std::min(count, most), left));
    input->interleaved.resize(static_cast<size_t>(want) * channels);
    sf_count_t got = sf_readf_double(input->file, input->interleaved.data(), want);
    // A sound of unknown length ends where it stops decoding (libsndfile's
    // FLAC reader then says the decoder lost its sync); only a failure of
    // the system's reading is an error there.
    if (got != want && (known || sf_error(input->file) == SF_ERR_SYSTEM)) {
        const char *why = sf_error(input->file) != 0 ? sf_strerror(input->file) : "the sound ends early";
        std::fprintf(err, "mqanalyze: %s: read error after %lld samples: %s\n", input->path, input->read + got, why);
        return -1;
    }
    if (got < want) {
        input->ended = true;   // the end of a sound of unknown length
        want = static_cast<long>(got);
    }
    const double *in = input->interleaved.data();
    if (refuse_non_finite(input, in, want, err) != 0)
        return -1;
    if (input->channel > 0) {
        size_t c = static_cast<size_t>(input->channel - 1);
        for (long i = 0; i < want; i++)
            out[i] = in[static_cast<size_t>(i) * channels + c];
    } else if (channels == 1) {
        std::copy(in, in + want, out);
    } else {
        double scale = 1.0 / static_cast<double>(channels);
        for (long i = 0; i < want; i++) {
            double sum = 0;
            for (size_t c = 0; c < channels; c++)
                sum += in[static_cast<size_t>(i) * channels + c];
            out[i] = sum * scale;
        }
    }
    input->read += want;
    return want;
}

void close_sound_input(SoundInput *input)
{
    if (input->file != nullptr)
        sf_close(input->file);
    input->file = nullptr;
    if (input->pipe_fd >= 0)
        close(input->pipe_fd);
    input->pipe_fd = -1;
}

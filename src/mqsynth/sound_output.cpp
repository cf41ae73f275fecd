// Writing the sound file with libsndfile. Floats go to libsndfile on its
// normalised scale (full scale is 1.0); integer formats are clipped here, so
// that the clipped samples can be counted, before libsndfile converts them.
#include "mqsynth/sound_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "command_line/option_words.h"
#include "output/path_parts.h"

// Returns the text after the last dot of the file name, in lower case: "take.1.WAV" gives "wav". A
// name with no dot, or whose only dot comes first, as in ".wav", gives an empty string, which
// choose_sound_format refuses.
static std::string lower_extension(const char *path)
{
    std::string name = name_of_path(path);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return "";
    std::string ext = name.substr(dot + 1);
    // tolower is undefined for negative values other than EOF, and a plain char above 127 may be
    // negative, hence the cast.
    for (char &c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

static int sound_usage_error(FILE *err, const char *message, const char *path)
{
    return usage_error(err, "mqsynth", (std::string(path) + ": ").c_str(), message);
}

// *format is set only on success; every refusal returns before the assignment.
int choose_sound_format(const char *path, SampleBits bits, int *format, FILE *err)
{
    std::string ext = lower_extension(path);
    int major = 0;
    if (ext == "wav")
        major = SF_FORMAT_WAV;
    else if (ext == "aif" || ext == "aiff")
        major = SF_FORMAT_AIFF;
    else if (ext == "flac")
        major = SF_FORMAT_FLAC;
    else
        return sound_usage_error(err, "the name must end in .wav, .aif, .aiff or .flac, which gives the format", path);
    int subtype = 0;
    switch (bits) {
    case BITS_DEFAULT:
        // FLAC has no float subtype, so its default is 24-bit integers; the other containers
        // default to float, which is not clipped.
        subtype = major == SF_FORMAT_FLAC ? SF_FORMAT_PCM_24 : SF_FORMAT_FLOAT;
        break;
    case BITS_16:
        subtype = SF_FORMAT_PCM_16;
        break;
    case BITS_24:
        subtype = SF_FORMAT_PCM_24;
        break;
    case BITS_FLOAT:
        if (major == SF_FORMAT_FLAC)
            return sound_usage_error(err, "FLAC holds no float samples; use --bits 16 or 24", path);
        subtype = SF_FORMAT_FLOAT;
        break;
    }
    *format = major | subtype;
    return 0;
}

// The bytes of one sample of a WAVE or AIFF format.
static double sample_bytes(int format)
{
    int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_PCM_16 ? 2 : subtype == SF_FORMAT_PCM_24 ? 3 : 4;
}

double sound_format_capacity(int format)
{
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
        return 68719476735.0;   // 2^36 - 1
    return std::floor((4294967295.0 - 4096) / sample_bytes(format));   // the data chunk, less room for the header
}

double sound_file_bytes(int format, double samples)
{
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC)
        return 0;
    return samples * sample_bytes(format) + 4096;   // the header's chunks take less than 4096 bytes
}

int open_sound_output(SoundOutput *output, const char *path, int format, int rate, FILE *err)
{
    output->path = path;
    output->format = format;
    int subtype = format & SF_FORMAT_SUBMASK;
    output->integer = subtype != SF_FORMAT_FLOAT && subtype != SF_FORMAT_DOUBLE;
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    if (!sf_format_check(&info)) {
        std::fprintf(err, "mqsynth: %s: this format cannot be written at %d Hz\n", path, rate);
        return -1;
    }
    // A device or a pipe is written in place, never replaced (see
    // output/output_file.h); its room is not measured.
    if (open_checked_output(&output->target, path, output->room_needed, "mqsynth", "sound file", err) != 0)
        return -1;
    // On failure libsndfile has already let go of the descriptor.
    output->file = sf_open_fd(output->target.fd, SFM_WRITE, &info, SF_TRUE);
    if (output->file == nullptr) {
        std::fprintf(err, "mqsynth: %s: cannot write the sound file: %s\n", path, sf_strerror(nullptr));
        abandon_sound_output(output);
        return -1;
    }
    // No PEAK chunk: it carries the time of writing, and the same input must
    // give the same bytes.
    sf_command(output->file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    return 0;
}

int write_sound(SoundOutput *output, const float *samples, size_t count, FILE *err)
{
    output->scaled.resize(count);
    float *scaled = output->scaled.data();
    const float gain = output->gain;
    // A sample that is no number (a sum that overflowed) is written as
    // silence, never as a click or as a NaN in the file.
    for (size_t i = 0; i < count; i++) {
        float v = samples[i] * gain;
        scaled[i] = std::isnan(v) ? 0.0f : v;
    }
    // Every integer format is clipped here at full scale, +-1.0, which
    // libsndfile turns into the format's largest integer (32767 in 16 bits,
    // 8388607 in 24); beyond it, its conversion would wrap round to the
    // other sign. Float samples are written as they are, beyond full scale
    // too: a float file keeps the headroom.
    if (output->integer) {
        long long clipped = 0;
        for (size_t i = 0; i < count; i++) {
            float v = scaled[i];
            clipped += (v > 1.0f || v < -1.0f) ? 1 : 0;
            scaled[i] = std::min(1.0f, std::max(-1.0f, v));
        }
        output->clipped += clipped;
    }
    sf_count_t done = sf_write_float(output->file, scaled, static_cast<sf_count_t>(count));
    if (done != static_cast<sf_count_t>(count)) {
        std::fprintf(err, "mqsynth: %s: write error: %s\n", output->path.c_str(), sf_strerror(output->file));
        return -1;
    }
    return 0;
}

int finish_sound_output(SoundOutput *output, FILE *err)
{
    int error = sf_close(output->file);
    output->file = nullptr;
    if (error != 0) {
        std::fprintf(err, "mqsynth: %s: write error: %s\n", output->path.c_str(), sf_error_number(error));
        abandon_sound_output(output);
        return -1;
    }
    return commit_output(&output->target, err);
}

void abandon_sound_output(SoundOutput *output)
{
    // The handle is null after a failed open or a finished close; then only the target is left to
    // discard.
    if (output->file != nullptr)
        sf_close(output->file);
    output->file = nullptr;
    discard_output_file(&output->target);
}

// Reading the sound of --sound: the RIFF chunks walked to "fmt " and
// "data", then frames read in blocks and mixed to one channel.
#include "mqdump/html_wav.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>

static uint32_t le32(const unsigned char *b)
{
    // The top byte is widened first, as shifting it as an int could reach the sign bit.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

static uint16_t le16(const unsigned char *b)
{
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

bool open_wav(const char *path, WavFile *wav, std::string *why)
{
    wav->in = std::fopen(path, "rb");
    if (wav->in == nullptr) {
        *why = std::strerror(errno);
        return false;
    }
    unsigned char head[12];
    if (std::fread(head, 1, 12, wav->in) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        *why = "not a WAV file";
        return false;
    }
    bool format = false;
    for (;;) {
        unsigned char chunk[8];
        // Seeking past the end of a file does not fail, so a skipped chunk that claims too much
        // shows up here, as a short read of the next chunk's head.
        if (std::fread(chunk, 1, 8, wav->in) != 8) {
            *why = format ? "no data chunk" : "no fmt chunk";
            return false;
        }
        uint32_t size = le32(chunk + 4);
        // The upper bound is the size of f. A fmt chunk outside these sizes is skipped like an
        // unknown one, and so is a data chunk that comes before the format is known.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && size <= 64) {
            unsigned char f[64];
            if (std::fread(f, 1, size, wav->in) != size) {
                *why = "the fmt chunk stops short";
                return false;
            }
            unsigned tag = le16(f);
            // The extensible format keeps the real encoding in the first two bytes of its
            // subformat field, at offset 24.
            if (tag == 0xFFFE && size >= 26)
                tag = le16(f + 24);
            wav->channels = le16(f + 2);
            wav->rate = le32(f + 4);
            wav->bits = le16(f + 14);
            wav->floats = tag == 3;
            if (!((tag == 1 && wav->bits >= 8 && wav->bits <= 32 && wav->bits % 8 == 0) ||
                  (tag == 3 && (wav->bits == 32 || wav->bits == 64))) ||
                wav->channels < 1 || !(wav->rate > 0)) {
                *why = "a WAV encoding other than PCM or floats";
                return false;
            }
            // RIFF pads chunks of odd size to an even length, and the size does not count the pad
            // byte.
            if (size & 1)
                std::fgetc(wav->in);
            format = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && format) {
            wav->data_at = std::ftell(wav->in);
            long bytes = static_cast<long>(size);
            if (std::fseek(wav->in, 0, SEEK_END) == 0) {
                long end = std::ftell(wav->in);
                bytes = std::min(bytes, end - wav->data_at);   // a size of 0 or too large: to the end
                if (size == 0 || size == 0xFFFFFFFFu)
                    bytes = end - wav->data_at;
            }
            // A partial frame at the end is dropped: 10 bytes of 16-bit stereo make 2 frames.
            wav->frames = bytes / (static_cast<long>(wav->channels) * (wav->bits / 8));
            return true;
        } else if (std::fseek(wav->in, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
            *why = "a chunk stops short";
            return false;
        }
    }
}


void read_mono(WavFile *wav, long from, long n, std::vector<float> *out, std::vector<unsigned char> *buffer)
{
    // Zeros go in first, so the early returns and a short read leave silence where no sample was
    // read.
    out->assign(static_cast<size_t>(n), 0.0f);
    // a to b is the part inside the sound. With from = -512 and n = 1024 it starts at 0, and its
    // first sample lands at out[512].
    long a = std::max(from, 0L), b = std::min(from + n, wav->frames);
    if (b <= a)
        return;
    size_t width = static_cast<size_t>(wav->bits / 8), frame = width * static_cast<size_t>(wav->channels);
    buffer->resize(static_cast<size_t>(b - a) * frame);
    if (std::fseek(wav->in, wav->data_at + a * static_cast<long>(frame), SEEK_SET) != 0)
        return;
    size_t got = std::fread(buffer->data(), frame, static_cast<size_t>(b - a), wav->in);
    for (size_t i = 0; i < got; i++) {
        double sum = 0;
        for (int c = 0; c < wav->channels; c++) {
            const unsigned char *p = buffer->data() + i * frame + static_cast<size_t>(c) * width;
            double v;
            if (wav->floats && width == 4) {
                uint32_t u = le32(p);
                float f;
                // Copying the bits reads them as a float without breaking the aliasing rules.
                std::memcpy(&f, &u, 4);
                v = f;
            } else if (wav->floats) {
                uint64_t u = le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32);
                double d;
                std::memcpy(&d, &u, 8);
                v = d;
            } else if (width == 1) {
                // 8-bit PCM is unsigned, with 128 as its zero.
                v = (p[0] - 128) / 128.0;
            } else {
                // The bytes go to the top of the 32-bit word, so the sign bit falls in place for
                // each width and one divisor serves them all: the 16-bit 0x4000 becomes
                // 0x40000000, which gives 0.5.
                uint32_t u = 0;
                for (size_t k = 0; k < width; k++)
                    u |= static_cast<uint32_t>(p[k]) << (8 * (k + 4 - width));
                v = static_cast<int32_t>(u) / 2147483648.0;
            }
            // A value that is not finite adds nothing but its channel still counts in the mean, so
            // one bad sample cannot spoil a whole FFT.
            sum += std::isfinite(v) ? v : 0.0;
        }
        (*out)[static_cast<size_t>(a - from) + i] = static_cast<float>(sum / wav->channels);
    }
}


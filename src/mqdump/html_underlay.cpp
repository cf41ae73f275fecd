// Making the underlay: a WAV reader (PCM of 8 to 32 bits and IEEE floats,
// the channels mixed), one Hann-windowed FFT per column of the finest
// level kept, centred on the column's middle record, and the coarser
// levels as the loudest of each pair of columns.
#include "mqdump/html_underlay.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>

namespace {

struct WavFile {
    FILE *in = nullptr;
    long data_at = 0, frames = 0;
    int channels = 0, bits = 0;
    bool floats = false;
    double rate = 0;
};

uint32_t le32(const unsigned char *b)
{
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

uint16_t le16(const unsigned char *b)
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
        if (std::fread(chunk, 1, 8, wav->in) != 8) {
            *why = format ? "no data chunk" : "no fmt chunk";
            return false;
        }
        uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && size <= 64) {
            unsigned char f[64];
            if (std::fread(f, 1, size, wav->in) != size) {
                *why = "the fmt chunk stops short";
                return false;
            }
            unsigned tag = le16(f);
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
            wav->frames = bytes / (static_cast<long>(wav->channels) * (wav->bits / 8));
            return true;
        } else if (std::fseek(wav->in, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
            *why = "a chunk stops short";
            return false;
        }
    }
}

// Samples from..from + n - 1 of the channels' mean, zero outside the sound.
void read_mono(WavFile *wav, long from, long n, std::vector<float> *out, std::vector<unsigned char> *buffer)
{
    out->assign(static_cast<size_t>(n), 0.0f);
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
                std::memcpy(&f, &u, 4);
                v = f;
            } else if (wav->floats) {
                uint64_t u = le32(p) | (static_cast<uint64_t>(le32(p + 4)) << 32);
                double d;
                std::memcpy(&d, &u, 8);
                v = d;
            } else if (width == 1) {
                v = (p[0] - 128) / 128.0;
            } else {
                uint32_t u = 0;
                for (size_t k = 0; k < width; k++)
                    u |= static_cast<uint32_t>(p[k]) << (8 * (k + 4 - width));
                v = static_cast<int32_t>(u) / 2147483648.0;
            }
            sum += std::isfinite(v) ? v : 0.0;
        }
        (*out)[static_cast<size_t>(a - from) + i] = static_cast<float>(sum / wav->channels);
    }
}

// In-place radix-2 FFT of x (its size a power of two).
void fft(std::vector<std::complex<double>> *x)
{
    size_t n = x->size();
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap((*x)[i], (*x)[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> u = 1;
            for (size_t k = 0; k < len / 2; k++, u *= w) {
                std::complex<double> a = (*x)[i + k], b = (*x)[i + k + len / 2] * u;
                (*x)[i + k] = a + b;
                (*x)[i + k + len / 2] = a - b;
            }
        }
    }
}

uint8_t cell_code(double amp)
{
    double db = amp > 0 ? 20 * std::log10(amp) : -1000;
    double code = std::round((db + 90) * 255 / 90);
    return static_cast<uint8_t>(code < 0 ? 0 : code > 255 ? 255 : code);
}

}  // namespace

bool make_underlay(const char *path, long first, long records, double period, double top, Underlay *underlay,
                   std::string *why)
{
    WavFile wav;
    bool opened = open_wav(path, &wav, why);
    if (!opened) {
        if (wav.in != nullptr)
            std::fclose(wav.in);
        return false;
    }
    underlay->rate = wav.rate;
    underlay->frames = wav.frames;
    underlay->top = top;
    // The levels' sizes, coarsest first, as the tracks' pyramid divides the records.
    long coarsest = 1;
    while ((records + coarsest - 1) / coarsest > 1024)
        coarsest *= 2;
    std::vector<long> pers;
    size_t bytes = 0;
    for (long per = coarsest; per >= 1; per /= 2) {
        size_t level = static_cast<size_t>((records + per - 1) / per) * UNDERLAY_ROWS;
        if (bytes + level > UNDERLAY_BYTES_MAX && !pers.empty())
            break;
        bytes += level;
        pers.push_back(per);
    }
    long finest = pers.back();
    long columns = (records + finest - 1) / finest;
    size_t n = 1;
    while (static_cast<double>(n) < std::max(wav.rate * 0.04, wav.rate * period * static_cast<double>(finest)) && n < 16384)
        n *= 2;
    std::vector<double> window(n);
    double window_sum = 0;
    for (size_t i = 0; i < n; i++) {
        window[i] = 0.5 - 0.5 * std::cos(2 * M_PI * (static_cast<double>(i) + 0.5) / static_cast<double>(n));
        window_sum += window[i];
    }
    UnderlayLevel level;
    level.records_per_column = finest;
    level.cells.reserve(static_cast<size_t>(columns) * UNDERLAY_ROWS);
    std::vector<float> samples;
    std::vector<unsigned char> buffer;
    std::vector<std::complex<double>> x(n);
    std::vector<double> magnitude(n / 2 + 1);
    double bin_hz = wav.rate / static_cast<double>(n);
    for (long c = 0; c < columns; c++) {
        double middle = (static_cast<double>(first) + static_cast<double>(c * finest) + (finest - 1) / 2.0) * period;
        long centre = std::lround(middle * wav.rate);
        read_mono(&wav, centre - static_cast<long>(n / 2), static_cast<long>(n), &samples, &buffer);
        for (size_t i = 0; i < n; i++)
            x[i] = samples[i] * window[i];
        fft(&x);
        for (size_t b = 0; b <= n / 2; b++)
            magnitude[b] = 2 * std::abs(x[b]) / window_sum;
        for (long r = 0; r < UNDERLAY_ROWS; r++) {
            double lo = top * static_cast<double>(r) / UNDERLAY_ROWS, hi = top * static_cast<double>(r + 1) / UNDERLAY_ROWS;
            long b0 = std::lround(lo / bin_hz), b1 = std::max(b0, std::lround(hi / bin_hz) - 1);
            double loudest = 0;
            for (long b = b0; b <= b1 && b <= static_cast<long>(n / 2); b++)
                loudest = std::max(loudest, magnitude[static_cast<size_t>(b)]);
            level.cells.push_back(cell_code(loudest));
        }
    }
    std::fclose(wav.in);
    std::vector<UnderlayLevel> levels(1, std::move(level));
    while (levels.front().records_per_column < coarsest) {
        const UnderlayLevel &fine = levels.front();
        UnderlayLevel coarse;
        coarse.records_per_column = fine.records_per_column * 2;
        size_t fine_columns = fine.cells.size() / UNDERLAY_ROWS;
        for (size_t c = 0; c < fine_columns; c += 2)
            for (size_t r = 0; r < static_cast<size_t>(UNDERLAY_ROWS); r++) {
                uint8_t a = fine.cells[c * UNDERLAY_ROWS + r];
                uint8_t b = c + 1 < fine_columns ? fine.cells[(c + 1) * UNDERLAY_ROWS + r] : a;
                coarse.cells.push_back(std::max(a, b));
            }
        levels.insert(levels.begin(), std::move(coarse));
    }
    underlay->levels = std::move(levels);
    return true;
}

// Making the underlay: one Hann-windowed FFT per column of the finest
// level kept, centred on the column's middle record, and the coarser
// levels as the loudest of each pair of columns.
#include "mqdump/html_underlay.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>

#include "mqdump/html_wav.h"

namespace {

// In-place radix-2 FFT of x (its size a power of two).
void fft(std::vector<std::complex<double>> *x)
{
    size_t n = x->size();
    // j follows i with its bits reversed, counted up by carrying from the top bit down: for n = 8,
    // i = 1 gives j = 4 and i = 3 gives j = 6. Swapping only where i < j moves each pair once; a
    // second swap would undo it.
    for (size_t i = 1, j = 0; i < n; i++) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap((*x)[i], (*x)[j]);
    }
    // Each pass joins pairs of transforms of len / 2 points into one of len, with u stepping
    // through the powers of w.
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
    // Zero has no logarithm, so it gets a level far below the floor, which the clamp turns into
    // code 0. An amplitude of 0.5 is -6.02 dB and gives code 238.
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
        // open_wav can fail after opening the file, which is then still to be closed here.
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
    // Levels are added from the coarsest down while they fit, the first whatever its size, so pers
    // is never empty. 8000 records give 1000, 2000 and 4000 columns; 8000 more would pass the
    // bound, so the finest level has 2 records per column.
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
    // The window spans at least 40 ms and at least one column's time, rounded up to the power of
    // two fft needs: at 44100 Hz, 1764 samples become 2048. The cap wins over both.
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
        // With two records per column, column 0 is centred half a period after record first.
        double middle = (static_cast<double>(first) + static_cast<double>(c * finest) + (finest - 1) / 2.0) * period;
        long centre = std::lround(middle * wav.rate);
        read_mono(&wav, centre - static_cast<long>(n / 2), static_cast<long>(n), &samples, &buffer);
        for (size_t i = 0; i < n; i++)
            x[i] = samples[i] * window[i];
        fft(&x);
        // Doubling adds the mirrored negative frequencies and the window's sum undoes its gain, so
        // a full-scale sine on a bin reads about 1, which is 0 dB.
        for (size_t b = 0; b <= n / 2; b++)
            magnitude[b] = 2 * std::abs(x[b]) / window_sum;
        for (long r = 0; r < UNDERLAY_ROWS; r++) {
            double lo = top * static_cast<double>(r) / UNDERLAY_ROWS, hi = top * static_cast<double>(r + 1) / UNDERLAY_ROWS;
            // The bin at a row's upper edge belongs to the next row: with 20 Hz bins and 50 Hz
            // rows, row 0 takes bins 0 to 2 and row 1 bins 3 and 4. Rows narrower than a bin still
            // get one, through the max.
            long b0 = std::lround(lo / bin_hz), b1 = std::max(b0, std::lround(hi / bin_hz) - 1);
            double loudest = 0;
            // Rows above half the sample rate find no bin and stay at code 0.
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
                // An odd last column has no partner and is carried over as it is.
                uint8_t b = c + 1 < fine_columns ? fine.cells[(c + 1) * UNDERLAY_ROWS + r] : a;
                coarse.cells.push_back(std::max(a, b));
            }
        // The insert ends the life of the reference fine, so it comes after the last use of it.
        levels.insert(levels.begin(), std::move(coarse));
    }
    underlay->levels = std::move(levels);
    return true;
}

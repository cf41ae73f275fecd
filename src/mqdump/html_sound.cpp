// Making the page's sound: the smallest step whose samples fit the room,
// then the sound read in blocks, low-passed by a windowed sinc where the
// step is above one, and rounded to 16 bits.
#include "mqdump/html_sound.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "mqdump/html_wav.h"

namespace {

constexpr long SOUND_BLOCK = 65536;   // samples held per block read

int16_t pcm16(double v)
{
    double q = std::round(v * 32768.0);
    return static_cast<int16_t>(q < -32768.0 ? -32768.0 : q > 32767.0 ? 32767.0 : q);
}

// The low-pass taps for keeping every step-th sample: a Blackman-windowed
// sinc cutting at 0.9 of the new Nyquist frequency, unit gain at 0 Hz.
std::vector<double> low_pass(long step)
{
    long half = 16 * step;
    std::vector<double> taps(static_cast<size_t>(2 * half + 1));
    double cut = 0.9 / static_cast<double>(step);   // of the old Nyquist frequency
    double sum = 0;
    for (long k = -half; k <= half; k++) {
        double x = M_PI * cut * static_cast<double>(k);
        double sinc = k == 0 ? 1.0 : std::sin(x) / x;
        double w = 0.42 + 0.5 * std::cos(M_PI * static_cast<double>(k) / static_cast<double>(half + 1)) +
                   0.08 * std::cos(2 * M_PI * static_cast<double>(k) / static_cast<double>(half + 1));
        taps[static_cast<size_t>(k + half)] = sinc * w;
        sum += sinc * w;
    }
    for (double &t : taps)
        t /= sum;
    return taps;
}

}  // namespace

void make_page_sound(const char *path, double t0, double t1, size_t room, PageSound *sound)
{
    WavFile wav;
    std::string why;
    if (!open_wav(path, &wav, &why)) {
        if (wav.in != nullptr)
            std::fclose(wav.in);
        sound->left_out = "it cannot be read again: " + why;
        return;
    }
    long n0 = std::max(0L, std::lround(t0 * wav.rate));
    long n1 = std::min(wav.frames, std::lround(t1 * wav.rate));
    n1 = std::max(n0, n1);
    sound->seconds = static_cast<double>(n1 - n0) / wav.rate;
    long step = 1;
    for (;; step++) {
        size_t held = static_cast<size_t>((n1 - n0 + step - 1) / step);
        sound->bytes_wanted = held * 2;
        if (held * 2 <= room)
            break;
        if (wav.rate / static_cast<double>(step + 1) < SOUND_RATE_MIN || step >= 64) {
            std::fclose(wav.in);
            sound->left_out = "it does not fit";
            return;
        }
    }
    sound->held = true;
    sound->step = step;
    sound->rate = wav.rate / static_cast<double>(step);
    sound->start = static_cast<double>(n0) / wav.rate;
    std::vector<double> taps = step > 1 ? low_pass(step) : std::vector<double>(1, 1.0);
    long half = static_cast<long>(taps.size() / 2);
    long held = (n1 - n0 + step - 1) / step;
    sound->samples.reserve(static_cast<size_t>(held) * 2);
    std::vector<float> in;
    std::vector<unsigned char> buffer;
    for (long m0 = 0; m0 < held; m0 += SOUND_BLOCK) {
        long m1 = std::min(held, m0 + SOUND_BLOCK);
        long from = n0 + m0 * step - half;
        read_mono(&wav, from, (m1 - m0 - 1) * step + 2 * half + 1, &in, &buffer);
        for (long m = m0; m < m1; m++) {
            const float *x = in.data() + (m - m0) * step;
            double v = 0;
            for (size_t k = 0; k < taps.size(); k++)
                v += taps[k] * x[k];
            int16_t s = pcm16(v);
            put_i16(&sound->samples, s);
        }
    }
    std::fclose(wav.in);
}

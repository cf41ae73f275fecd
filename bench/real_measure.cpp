// real_measure: the measuring side of the benchmark over real recordings
// (bench/real_sounds.sh runs the analysers; this program writes the MIDI
// files it renders, prepares the speech, compares each rendering with its
// source and prints the tables).
//
//     real_measure midi OUT.mid PROGRAM NOTE:START:LENGTH[:VELOCITY]...
//     real_measure zero-pauses IN.wav OUT.wav
//     real_measure compare SOURCE RENDERING
//     real_measure attacks SOURCE RENDERING
//     real_measure silence SOURCE RENDERING
//     real_measure report RESULTS.tsv SUMMARY.json
//
// Every comparison aligns the rendering with the source by cross-correlation
// and measures over the source's interior, 50 ms off each end.
#include <fftw3.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns pairs of sounds into figures and the collected figures into a report. main picks one of
// six commands by its first argument. The three that compare a source with a rendering run the
// same path: both files are read as one channel, align cuts them to matching interiors, and the
// measures are printed as one line of numbers split by tabs. The report command reads lines of
// that kind, each led by a keyword, into a Results, prints tables from it and writes a JSON
// summary. A figure that cannot be had travels as NAN and is shown as "-" or null.
const double EDGE_SECONDS = 0.05;
// At 44.1 kHz 2048 samples last 46.4 ms and put the bins 21.5 Hz apart. An interior shorter than
// this gives no frame, and so no spectral figure.
const int SPECTRUM_SIZE = 2048;
const int SPECTRUM_HOP = 512;
// An onset: the 10 ms after it this far above the 20 ms before (dB).
const double ONSET_RISE_DB = 10;

// Declared noreturn so that callers can go on after a failed check without an else, and so that
// main may end in a call to it.
[[noreturn]] void die(const std::string &what)
{
    std::fprintf(stderr, "real_measure: %s\n", what.c_str());
    std::exit(1);
}

// One channel at its file's rate; the measures after read_sound need not know how many channels
// the file had.
struct Sound {
    std::vector<double> samples;   // the mean of the channels
    int rate = 0;
};

// Holds the whole interleaved file in memory, frames times channels doubles, then mixes it down.
Sound read_sound(const std::string &path)
{
    SF_INFO info = {};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        die(path + ": " + sf_strerror(nullptr));
    std::vector<double> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    // The count of frames really read sizes the result, so a file that ends before the length its
    // header gives yields a shorter sound rather than a tail of zeros.
    sf_count_t got = sf_readf_double(file, frames.data(), info.frames);
    sf_close(file);
    Sound sound;
    sound.rate = info.samplerate;
    sound.samples.resize(static_cast<size_t>(got));
    for (size_t i = 0; i < sound.samples.size(); i++) {
        double sum = 0;
        for (int c = 0; c < info.channels; c++)
            sum += frames[i * static_cast<size_t>(info.channels) + static_cast<size_t>(c)];
        // The mean rather than the sum keeps the mixture within full scale: channels at 0.8 and
        // 0.4 give 0.6. Channels of opposite sign cancel.
        sound.samples[i] = sum / info.channels;
    }
    return sound;
}

// Writes one channel of 16-bit WAV; an existing file at path is replaced.
void write_sound16(const std::string &path, const Sound &sound)
{
    SF_INFO info = {};
    info.samplerate = sound.rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        die(path + ": " + sf_strerror(nullptr));
    // Without clipping turned on, libsndfile lets a sample beyond full scale wrap round to the
    // other sign when it becomes an integer.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    sf_writef_double(file, sound.samples.data(), static_cast<sf_count_t>(sound.samples.size()));
    if (sf_close(file) != 0)
        die(path + ": write error");
}

// Takes a ratio of powers, so a ratio of amplitudes must be squared first: 100 gives 20 dB. A
// ratio of 0 gives minus infinity, and callers floor their denominators to keep away from a
// division by zero.
double db(double power_ratio)
{
    return 10 * std::log10(power_ratio);
}

// ---- MIDI: one track, 120 beats a minute, 960 ticks a second ----

void put_variable(std::string *out, unsigned long value)
{
    // Seven bits go into each byte, so five bytes hold a value below 2^35. The groups come out
    // lowest first and are written in reverse: 480 is 3 x 128 + 96, stored as 0x60, 0x83 and
    // written as 0x83 0x60.
    unsigned char bytes[5];
    int n = 0;
    // The lowest group is written last and is the one byte with its top bit clear, which is how a
    // reader knows where the number ends.
    bytes[n++] = static_cast<unsigned char>(value & 0x7f);
    while ((value >>= 7) != 0)
        bytes[n++] = static_cast<unsigned char>(0x80 | (value & 0x7f));
    while (n > 0)
        out->push_back(static_cast<char>(bytes[--n]));
}

// Writes the highest byte first, as MIDI files want, whatever the machine's own order: 480 in 2
// bytes is 0x01 0xe0.
void put_be(std::string *out, unsigned long value, int bytes)
{
    for (int i = bytes - 1; i >= 0; i--)
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// Holds the absolute tick, so that the events can be sorted; write_midi turns ticks into
// differences only as it writes.
struct MidiEvent {
    unsigned long tick;
    int order;   // note-offs before note-ons at the same tick
    unsigned char status, data1, data2;
};

// Makes a note-on and a note-off of each argument, sorts them all by time and writes them as one
// track. The track is built in memory first because its length stands before it in the file.
int write_midi(int argc, char **argv)
{
    if (argc < 5)
        die("usage: real_measure midi OUT.mid PROGRAM NOTE:START:LENGTH[:VELOCITY]...");
    int program = std::atoi(argv[3]);
    std::vector<MidiEvent> events;
    for (int i = 4; i < argc; i++) {
        // The velocity is optional: sscanf leaves it at 90 when the fourth field is not there, and
        // three fields read are enough to pass the check.
        int note = 0, velocity = 90;
        double start = 0, length = 0;
        if (std::sscanf(argv[i], "%d:%lf:%lf:%d", &note, &start, &length, &velocity) < 3 || note < 0 ||
            note > 127 || start < 0 || length <= 0 || velocity < 1 || velocity > 127)
            die(std::string("not a note NOTE:START:LENGTH[:VELOCITY]: ") + argv[i]);
        auto on = static_cast<unsigned long>(std::lround(start * 960));
        // The end is rounded as a sum, not as a rounded start plus a rounded length, so that a
        // note ending where the next one starts falls on the same tick: 0.5 + 0.25 s and a start
        // at 0.75 s are both tick 720.
        auto off = static_cast<unsigned long>(std::lround((start + length) * 960));
        events.push_back({on, 1, 0x90, static_cast<unsigned char>(note), static_cast<unsigned char>(velocity)});
        // Order 0 puts this before a note-on at the same tick. The other way round, the end of a
        // repeated note would silence its successor as it begins.
        events.push_back({off, 0, 0x80, static_cast<unsigned char>(note), 0});
    }
    // Stable, so that the notes of a chord, equal in tick and order, stay as they were given on
    // the command line.
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent &a, const MidiEvent &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::string track;
    put_variable(&track, 0);
    // Half a second a beat, with the 480 ticks a beat of the header below, makes the 960 ticks a
    // second that the starts and ends were scaled by. The three must change together.
    track += std::string("\xff\x51\x03\x07\xa1\x20", 6);   // 500,000 us a beat
    put_variable(&track, 0);
    track.push_back(static_cast<char>(0xc0));
    // A MIDI data byte must have its top bit clear; the mask ensures it, so 128 becomes program 0.
    track.push_back(static_cast<char>(program & 0x7f));
    unsigned long now = 0;
    for (const MidiEvent &e : events) {
        // Each event is preceded by the ticks since the one before. The sort keeps this difference
        // from being negative, which an unsigned value could not hold.
        put_variable(&track, e.tick - now);
        now = e.tick;
        track.push_back(static_cast<char>(e.status));
        track.push_back(static_cast<char>(e.data1));
        track.push_back(static_cast<char>(e.data2));
    }
    // The track ends 480 ticks, half a second, after the last event.
    put_variable(&track, 480);
    // The length is given because the last byte is a zero, at which a plain C string would stop,
    // losing it.
    track += std::string("\xff\x2f\x00", 3);
    std::string file = "MThd";
    // The header: 6 bytes follow, format 0, one track, 480 ticks a beat.
    put_be(&file, 6, 4);
    put_be(&file, 0, 2);
    put_be(&file, 1, 2);
    put_be(&file, 480, 2);
    file += "MTrk";
    put_be(&file, track.size(), 4);
    file += track;
    std::ofstream out(argv[2], std::ios::binary);
    out << file;
    // The flush brings a write error to light before the exit status is settled. A file that could
    // not be opened is caught here too, since its stream is already in a failed state.
    if (!out.flush())
        die(std::string(argv[2]) + ": write error");
    return 0;
}

// ---- speech with its pauses set to digital silence ----

// Runs of 5 ms blocks whose peak is 50 dB or more below the sound's peak,
// 30 ms or longer, become exact zeros.
int zero_pauses(int argc, char **argv)
{
    if (argc != 4)
        die("usage: real_measure zero-pauses IN.wav OUT.wav");
    Sound sound = read_sound(argv[2]);
    double peak = 0;
    for (double s : sound.samples)
        peak = std::max(peak, std::fabs(s));
    // Whole samples: 220 at 44.1 kHz. Samples after the last whole block belong to none and are
    // kept as they are: 1000 samples make 4 blocks and leave 120 untouched.
    size_t block = static_cast<size_t>(sound.rate / 200);
    size_t blocks = sound.samples.size() / block;
    std::vector<bool> quiet(blocks);
    for (size_t b = 0; b < blocks; b++) {
        double m = 0;
        for (size_t i = b * block; i < (b + 1) * block; i++)
            m = std::max(m, std::fabs(sound.samples[i]));
        // The threshold is an amplitude, hence the 20: 50 dB down is 0.00316 of the peak. The
        // comparison is strict, so in a sound of zeros, whose peak is 0, no block is quiet and
        // nothing is rewritten.
        quiet[b] = m < peak * std::pow(10.0, -50 / 20.0);
    }
    for (size_t b = 0; b < blocks;) {
        size_t e = b;
        while (e < blocks && quiet[e])
            e++;
        // Six blocks of 5 ms are the 30 ms a pause must last; shorter quiet stretches keep their
        // samples.
        if (e - b >= 6)
            std::fill(sound.samples.begin() + static_cast<long>(b * block),
                      sound.samples.begin() + static_cast<long>(e * block), 0.0);
        // A loud block leaves e at b, so the step must then be one block or the loop would not
        // end; after a quiet run it goes on from the run's end.
        b = e == b ? b + 1 : e;
    }
    // Zeros stay exact zeros in 16 bits, which the silence command depends on when it looks for
    // samples equal to 0.
    write_sound16(argv[3], sound);
    return 0;
}

// ---- alignment ----

// The lag L (samples) maximising sum x[n] y[n + L] over L in [low, high],
// by FFT; *peak gets the normalised correlation there.
long best_lag(const std::vector<double> &x, const std::vector<double> &y, long low, long high, double *peak)
{
    // An FFT correlation is circular. With n at least the sum of the two lengths, the padding
    // keeps one end from wrapping onto the other: lengths 3 and 4 take n = 8.
    size_t n = 1;
    while (n < x.size() + y.size())
        n *= 2;
    double *a = fftw_alloc_real(n), *b = fftw_alloc_real(n);
    fftw_complex *fa = fftw_alloc_complex(n / 2 + 1), *fb = fftw_alloc_complex(n / 2 + 1);
    // The plans are made before the arrays are filled, because FFTW's planner may overwrite them
    // under flags other than FFTW_ESTIMATE.
    fftw_plan pa = fftw_plan_dft_r2c_1d(static_cast<int>(n), a, fa, FFTW_ESTIMATE);
    fftw_plan pb = fftw_plan_dft_r2c_1d(static_cast<int>(n), b, fb, FFTW_ESTIMATE);
    fftw_plan back = fftw_plan_dft_c2r_1d(static_cast<int>(n), fa, a, FFTW_ESTIMATE);
    std::fill(a, a + n, 0.0);
    std::fill(b, b + n, 0.0);
    std::copy(x.begin(), x.end(), a);
    std::copy(y.begin(), y.end(), b);
    fftw_execute(pa);
    fftw_execute(pb);
    for (size_t k = 0; k < n / 2 + 1; k++) {
        // conj(X) Y: the correlation at lag L is the inverse at L.
        double re = fa[k][0] * fb[k][0] + fa[k][1] * fb[k][1];
        double im = fa[k][0] * fb[k][1] - fa[k][1] * fb[k][0];
        // fa becomes the input of the inverse transform, so both parts are worked out from the old
        // values before either is replaced.
        fa[k][0] = re;
        fa[k][1] = im;
    }
    // FFTW leaves its inverse unscaled, so a holds n times the correlation. The factor does not
    // move the maximum and is divided out only for *peak.
    fftw_execute(back);
    // Dividing by the root of both energies keeps *peak within -1 and 1 and frees it from level: a
    // rendering at half the source's amplitude but otherwise equal still reaches 1.
    double ex = 0, ey = 0;
    for (double v : x)
        ex += v * v;
    for (double v : y)
        ey += v * v;
    long best = 0;
    double best_value = -1e300;
    for (long lag = low; lag <= high; lag++) {
        // Negative lags lie at the top of the circular result: with n = 8, lag -3 is at index 5.
        size_t index = lag >= 0 ? static_cast<size_t>(lag) : n - static_cast<size_t>(-lag);
        // A tie keeps the lower lag. If either sound is silent all values are 0, so low is
        // returned, with *peak 0.
        if (a[index] > best_value) {
            best_value = a[index];
            best = lag;
        }
    }
    *peak = ex > 0 && ey > 0 ? best_value / static_cast<double>(n) / std::sqrt(ex * ey) : 0;
    fftw_destroy_plan(pa);
    fftw_destroy_plan(pb);
    fftw_destroy_plan(back);
    fftw_free(a);
    fftw_free(b);
    fftw_free(fa);
    fftw_free(fb);
    return best;
}

// The envelope: |x| smoothed over 10 ms, less its mean, so that the
// correlation follows its shape rather than the overlap of two lengths.
std::vector<double> envelope(const std::vector<double> &x, int rate)
{
    // 441 samples at 44.1 kHz. The window trails its sample, which delays the envelope, but by the
    // same amount in both sounds, so the lag between them is not changed.
    size_t width = static_cast<size_t>(rate / 100);
    std::vector<double> out(x.size());
    // sum runs over the last width magnitudes: each step adds the newest and drops the one that
    // has left the window, so the cost does not grow with the width.
    double sum = 0, total = 0;
    for (size_t i = 0; i < x.size(); i++) {
        sum += std::fabs(x[i]);
        if (i >= width)
            sum -= std::fabs(x[i - width]);
        // Divides by the full width from the first sample on, as if silence came before the sound.
        out[i] = sum / static_cast<double>(width);
        total += out[i];
    }
    double mean = x.empty() ? 0 : total / static_cast<double>(x.size());
    for (double &v : out)
        v -= mean;
    return out;
}

// The pair that the measures work on. Sample i of both vectors is the same moment, edge + i in the
// source, so a position found in one may be used in the other.
struct Aligned {
    std::vector<double> source, rendering;   // the interior, same length
    long lag = 0;                            // rendering sample = source sample + lag
    bool by_envelope = false;                // the waveforms did not correlate near it
    int rate = 0;
};

// The rendering shifted onto the source within 100 ms: the envelopes'
// correlation gives the lag to 10 ms or so, the waveforms' within 5 ms of
// it the sample, unless their peak there is below 0.3 (a rendering whose
// phases are not the source's keeps the envelopes' lag). The waveforms
// alone would lock onto a period of a steady sound.
Aligned align(const Sound &source, const Sound &rendering)
{
    // The lag and the indices count samples, which mean the same time in both sounds only at one
    // rate.
    if (source.rate != rendering.rate)
        die("the rendering's rate differs from the source's");
    Aligned a;
    a.rate = source.rate;
    // At 44.1 kHz the coarse search spans 4410 samples each way and the fine one 220 around its
    // result, so the final lag can lie up to 5 ms beyond the 100 ms.
    long max_lag = source.rate / 10, near = source.rate / 200;
    double envelope_peak = 0, peak = 0;
    long coarse = best_lag(envelope(source.samples, source.rate), envelope(rendering.samples, source.rate), -max_lag,
                           max_lag, &envelope_peak);
    a.lag = best_lag(source.samples, rendering.samples, coarse - near, coarse + near, &peak);
    if (peak < 0.3) {
        a.lag = coarse;
        a.by_envelope = true;
    }
    long edge = std::lround(EDGE_SECONDS * source.rate);
    long n = static_cast<long>(source.samples.size());
    // A source of 100 ms or less has no interior: both vectors stay empty, and the measures must
    // cope with that.
    for (long i = edge; i < n - edge; i++) {
        a.source.push_back(source.samples[static_cast<size_t>(i)]);
        // Where the shifted rendering has no sample, zero stands in. This keeps the two vectors
        // equally long and counts missing sound as error.
        long j = i + a.lag;
        a.rendering.push_back(j >= 0 && j < static_cast<long>(rendering.samples.size())
                                  ? rendering.samples[static_cast<size_t>(j)]
                                  : 0.0);
    }
    return a;
}

// ---- the spectral and waveform measures ----

// Power spectra, Hann 2048, hop 512, one vector of 1025 bins a frame.
std::vector<std::vector<double>> power_spectrogram(const std::vector<double> &x)
{
    // Callers compare two of these frame by frame, so inputs of equal length must give equal
    // numbers of frames, as they do here.
    std::vector<std::vector<double>> frames;
    double *in = fftw_alloc_real(SPECTRUM_SIZE);
    fftw_complex *out = fftw_alloc_complex(SPECTRUM_SIZE / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(SPECTRUM_SIZE, in, out, FFTW_ESTIMATE);
    // Only whole windows are taken and the tail is dropped: 44,100 samples give 83 frames, the
    // last starting at 41,984.
    for (size_t start = 0; start + SPECTRUM_SIZE <= x.size(); start += SPECTRUM_HOP) {
        for (int i = 0; i < SPECTRUM_SIZE; i++)
            in[i] = x[start + static_cast<size_t>(i)] * (0.5 - 0.5 * std::cos(2 * M_PI * i / SPECTRUM_SIZE));
        fftw_execute(plan);
        std::vector<double> power(SPECTRUM_SIZE / 2 + 1);
        // The powers keep the scale of the window and of FFTW's unnormalised transform.
        // measure_quality takes ratios of them, in which that scale cancels.
        for (int k = 0; k <= SPECTRUM_SIZE / 2; k++)
            power[static_cast<size_t>(k)] = out[k][0] * out[k][0] + out[k][1] * out[k][1];
        frames.push_back(power);
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    return frames;
}

// The bands whose levels are compared, in Hz.
const double BAND_EDGES[] = {0, 1000, 2000, 5000, 10000, 20000};
// One less than the number of edges. It also sets how many gains compare prints after its first
// four fields and how many the report reads back, so files of results made with another value no
// longer fit.
const int BANDS = 5;

// What compare prints for one rendering. The first three are the measures 0, 1 and 2 of the
// report, in this order. A band's gain is NAN where the source has nothing in the band.
struct Quality {
    double lsd = 0;                // dB
    double spectrogram_snr = 0;    // dB
    double waveform_ser = 0;       // dB
    double band_gain[BANDS] = {};  // the rendering's level less the source's, by band, dB
};

// Relies on align having made the two interiors equally long: y is indexed by x's frames and bins
// without a check. The waveform measure punishes a wrong phase; the spectral ones look at
// magnitudes alone.
Quality measure_quality(const Aligned &a)
{
    Quality q;
    double signal = 0, error = 0;
    for (size_t i = 0; i < a.source.size(); i++) {
        signal += a.source[i] * a.source[i];
        error += (a.source[i] - a.rendering[i]) * (a.source[i] - a.rendering[i]);
    }
    // An error of a hundredth of the signal's energy is 20 dB. The floor turns a perfect match
    // into a very large but finite figure.
    q.waveform_ser = db(signal / std::max(error, 1e-300));
    std::vector<std::vector<double>> x = power_spectrogram(a.source), y = power_spectrogram(a.rendering);
    double loudest = 0;
    for (const std::vector<double> &f : x)
        loudest = std::max(loudest, *std::max_element(f.begin(), f.end()));
    double power = 0, difference = 0, lsd_sum = 0;
    double band_source[BANDS] = {}, band_rendering[BANDS] = {};
    long lsd_frames = 0;
    for (size_t t = 0; t < x.size(); t++) {
        double peak = *std::max_element(x[t].begin(), x[t].end());
        for (size_t k = 0; k < x[t].size(); k++) {
            // The difference of the magnitudes, not of the complex values, so a partial at the
            // right level with another phase costs little here.
            double m = std::sqrt(x[t][k]) - std::sqrt(y[t][k]);
            power += x[t][k];
            difference += m * m;
            // Bands hold their lower edge and not their upper, so no bin is counted twice: at 44.1
            // kHz bin 46 (990.5 Hz) is in the first and bin 47 (1012 Hz) in the second. Bins from
            // 20 kHz up are in none.
            double hz = static_cast<double>(k) * a.rate / SPECTRUM_SIZE;
            for (int b = 0; b < BANDS; b++)
                if (hz >= BAND_EDGES[b] && hz < BAND_EDGES[b + 1]) {
                    band_source[b] += x[t][k];
                    band_rendering[b] += y[t][k];
                }
        }
        // Frames more than 100 dB below the loudest are silence: no LSD.
        // The bins within 60 dB of the frame's peak count, the rendering
        // floored at that depth.
        if (peak <= loudest * 1e-10)
            continue;
        // The sums above have already taken this frame in; the skip for silence applies to the
        // log-spectral distance only.
        double sum = 0;
        long bins = 0;
        for (size_t k = 0; k < x[t].size(); k++) {
            // The source's bin decides, at a millionth of the frame's peak power. The peak itself
            // passes, so bins is at least 1 at the division below.
            if (x[t][k] < peak * 1e-6)
                continue;
            // The floor limits the cost of a missing partial: one at the frame's peak with nothing
            // in the rendering counts 60 dB instead of infinity. Excess in the rendering has no
            // such limit.
            double d = db(x[t][k] / std::max(y[t][k], peak * 1e-6));
            sum += d * d;
            bins++;
        }
        // The root mean square over the frame's bins, averaged over the frames afterwards: two
        // bins off by 3 and 4 dB make a frame of 3.54 dB.
        lsd_sum += std::sqrt(sum / static_cast<double>(bins));
        lsd_frames++;
    }
    q.spectrogram_snr = db(power / std::max(difference, 1e-300));
    for (int b = 0; b < BANDS; b++)
        q.band_gain[b] = band_source[b] > 0 ? db(std::max(band_rendering[b], 1e-300) / band_source[b]) : NAN;
    // 0 is also the answer when no frame was measured, as for a silent or very short source.
    q.lsd = lsd_frames > 0 ? lsd_sum / static_cast<double>(lsd_frames) : 0;
    return q;
}

// Prints nine fields: the three measures, the lag in ms and the five band gains. quality_of and
// the band tables find them by position, so the order must not change alone.
int compare(int argc, char **argv)
{
    if (argc != 4)
        die("usage: real_measure compare SOURCE RENDERING");
    Aligned a = align(read_sound(argv[2]), read_sound(argv[3]));
    Quality q = measure_quality(a);
    // An "e" after the lag marks one taken from the envelopes. strtod stops before an e that has
    // no digits after it, so the report still reads the number.
    std::printf("%.3f\t%.3f\t%.3f\t%.2f%s", q.lsd, q.spectrogram_snr, q.waveform_ser, 1000.0 * a.lag / a.rate,
                a.by_envelope ? "e" : "");
    for (int b = 0; b < BANDS; b++)
        std::printf("\t%.2f", q.band_gain[b]);
    std::printf("\n");
    return 0;
}

// ---- attacks ----

struct Energy {
    // Lets the power of a stretch be had from two lookups, however long it is, which find_onsets
    // needs for its many overlapping windows.
    std::vector<double> cumulative;   // cumulative[i] = sum of x[0..i) squared
};

Energy running_energy(const std::vector<double> &x)
{
    Energy e;
    // One element more than the sound; resize sets them to zero, so element 0 is the empty sum.
    e.cumulative.resize(x.size() + 1);
    for (size_t i = 0; i < x.size(); i++)
        e.cumulative[i + 1] = e.cumulative[i] + x[i] * x[i];
    return e;
}

// The mean power over [from, to).
double mean_power(const Energy &e, long from, long to)
{
    // Needs 0 <= from < to <= the sound's length. For 1, 2, 3 the sums are 0, 1, 5, 14, and [1, 3)
    // has the mean (14 - 1) / 2 = 6.5.
    return (e.cumulative[static_cast<size_t>(to)] - e.cumulative[static_cast<size_t>(from)]) /
           static_cast<double>(to - from);
}

// How far the 20 ms before t lie below the 10 ms from t, in dB.
double attack_drop(const Energy &e, long t, int rate)
{
    // The caller must keep t at least 20 ms from the start and 10 ms from the end. A mean power of
    // 0.01 after exact zeros is measured against the floor of 1e-12 and gives 100 dB.
    long before = rate / 50, after = rate / 100;
    // Powers are floored at -120 dB re full scale: digital silence before
    // an onset counts as that.
    return db(std::max(mean_power(e, t, t + after), 1e-12) / std::max(mean_power(e, t - before, t), 1e-12));
}

// The source's onsets: where the 10 ms from t stand ONSET_RISE_DB above the
// 20 ms before and within 30 dB of the loudest 10 ms, the sample of the
// greatest rise within a 50 ms neighbourhood.
std::vector<long> find_onsets(const std::vector<double> &x, int rate)
{
    // Works in three steps: the loudest 10 ms sets the level an onset needs, a scan in 1 ms steps
    // gathers candidates, and the strongest of them are kept and placed to the sample.
    Energy e = running_energy(x);
    long before = rate / 50, after = rate / 100, step = rate / 1000, n = static_cast<long>(x.size());
    double loudest = 0;
    for (long t = 0; t + after <= n; t += step)
        loudest = std::max(loudest, mean_power(e, t, t + after));
    std::vector<std::pair<double, long>> candidates;
    // The bounds keep both windows of attack_drop inside the sound, as do the clamps of the finer
    // search below.
    for (long t = before + 1; t + after + 1 < n; t += step) {
        if (mean_power(e, t, t + after) < loudest * 1e-3)
            continue;
        double drop = attack_drop(e, t, rate);
        if (drop >= ONSET_RISE_DB)
            candidates.push_back({drop, t});
    }
    // Strongest first, so that of the many candidates round one attack the greatest rise is
    // accepted and the weaker ones are then turned away as too near.
    std::sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::vector<long> onsets;
    for (const auto &c : candidates) {
        bool near = false;
        for (long o : onsets)
            near = near || std::labs(o - c.second) < rate / 20;
        if (near)
            continue;
        // To the sample: the greatest rise within a millisecond.
        long best = c.second;
        double best_drop = c.first;
        for (long t = std::max(before + 1, c.second - step); t <= std::min(n - after - 1, c.second + step); t++) {
            double d = attack_drop(e, t, rate);
            if (d > best_drop) {
                best_drop = d;
                best = t;
            }
        }
        onsets.push_back(best);
    }
    // Back from order of strength to order of time.
    std::sort(onsets.begin(), onsets.end());
    return onsets;
}

// Takes a copy, so the caller's list keeps its order. An even count gives the mean of the middle
// two: 1, 3, 4, 10 gives 3.5. NANs must be left out beforehand, since they break the ordering that
// sort needs.
double median(std::vector<double> v)
{
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Finds the onsets in the source alone and measures both sounds at those same samples. A rendering
// that smears sound ahead of an attack shows a smaller drop than the source.
int attacks(int argc, char **argv)
{
    if (argc != 4)
        die("usage: real_measure attacks SOURCE RENDERING");
    Aligned a = align(read_sound(argv[2]), read_sound(argv[3]));
    std::vector<long> onsets = find_onsets(a.source, a.rate);
    Energy es = running_energy(a.source), er = running_energy(a.rendering);
    std::vector<double> source_drops, rendering_drops, clean_drops;
    for (long t : onsets) {
        source_drops.push_back(attack_drop(es, t, a.rate));
        rendering_drops.push_back(attack_drop(er, t, a.rate));
        // The onsets out of silence: the source 30 dB or more below them.
        if (source_drops.back() >= 30)
            clean_drops.push_back(rendering_drops.back());
    }
    // A sorted copy, for its least and greatest values.
    std::vector<double> r = rendering_drops;
    std::sort(r.begin(), r.end());
    // Seven fields, which the report reads by position: the count, the two medians, the
    // rendering's least and greatest drop, then the count and median for the onsets out of
    // silence. With no onset the figures print as nan, which strtod reads back as NAN.
    std::printf("%zu\t%.2f\t%.2f\t%.2f\t%.2f\t%zu\t%.2f\n", onsets.size(), median(source_drops),
                median(rendering_drops), r.empty() ? NAN : r.front(), r.empty() ? NAN : r.back(), clean_drops.size(),
                median(clean_drops));
    return 0;
}

// ---- digital silence ----

// Over the source's runs of exact zeros of 10 ms or more: the rendering's
// level there (dB re full scale; -200 for exact zeros), and how much of
// the runs it keeps below -90 dB (1 ms blocks whose peak is below it), and
// the median over the runs of the time a run loses to sound above that.
int silence(int argc, char **argv)
{
    if (argc != 4)
        die("usage: real_measure silence SOURCE RENDERING");
    Aligned a = align(read_sound(argv[2]), read_sound(argv[3]));
    long n = static_cast<long>(a.source.size()), least = a.rate / 100, block = a.rate / 1000;
    // An amplitude of 3.16e-5, just above one step of 16-bit sound (1/32768, or 3.05e-5), so a
    // rendering that flickers by one step still counts as silent.
    double quiet = std::pow(10.0, -90 / 20.0), power = 0;
    long gaps = 0, gap_samples = 0, silent_samples = 0;
    std::vector<double> lost_ms;   // a gap's time at or above -90 dB
    for (long i = 0; i < n;) {
        // Exact equality is meant: the source must hold true zeros, not merely quiet sound.
        long e = i;
        while (e < n && a.source[static_cast<size_t>(e)] == 0)
            e++;
        if (e - i >= least) {
            gaps++;
            gap_samples += e - i;
            for (long j = i; j < e; j++)
                power += a.rendering[static_cast<size_t>(j)] * a.rendering[static_cast<size_t>(j)];
            long silent_here = 0;
            // Only whole blocks can count as silent; what is left at the end of a run counts as
            // lost. At 44.1 kHz a run of 500 samples holds 11 blocks of 44 and loses the last 16,
            // 0.4 ms.
            for (long b = i; b + block <= e; b += block) {
                double m = 0;
                for (long j = b; j < b + block; j++)
                    m = std::max(m, std::fabs(a.rendering[static_cast<size_t>(j)]));
                if (m < quiet)
                    silent_here += block;
            }
            silent_samples += silent_here;
            lost_ms.push_back(1000.0 * static_cast<double>(e - i - silent_here) / a.rate);
        }
        i = e == i ? i + 1 : e;
    }
    // -200 stands both for a rendering of exact zeros and for a source without gaps; the count
    // printed first tells them apart.
    double level = gap_samples > 0 && power > 0 ? db(power / static_cast<double>(gap_samples)) : -200;
    std::printf("%ld\t%.1f\t%.1f\t%.1f\t%.1f\n", gaps, 1000.0 * gap_samples / a.rate, std::max(level, -200.0),
                1000.0 * silent_samples / a.rate, median(lost_ms));
    return 0;
}

// ---- the report ----

struct Results {
    std::vector<std::string> sounds;                                       // in their order
    std::map<std::string, std::string> kind;                               // sound -> kind
    std::map<std::string, double> duration;                                // sound -> seconds
    std::vector<std::string> methods;                                      // in their order
    // A line from compare also carries the lag at index 3 and the band gains from index 4.
    std::map<std::pair<std::string, std::string>, std::vector<double>> quality;   // lsd, sg snr, ser
    // Indices 5 and 6 hold the count and the median for the onsets out of silence.
    std::map<std::pair<std::string, std::string>, std::vector<double>> attack;    // n, src, rend, min, max
    std::map<std::pair<std::string, std::string>, std::vector<double>> silence;   // gaps, ms, level, silent ms
    std::vector<std::pair<std::string, double>> tracks;                    // case, tracks
    std::vector<std::string> modes;                                        // timed modes in order
    // Each entry is the sum over the sounds timed in that round.
    std::map<std::string, std::map<int, double>> round_seconds;            // mode -> round -> seconds
    std::map<std::pair<std::string, std::string>, double> sound_seconds;   // best per sound, mode
    std::vector<double> resolutions;
    std::map<std::pair<std::string, double>, std::vector<double>> sweep;   // sound, res -> lsd, snr, ser
    std::vector<std::pair<std::string, double>> residual;                  // sound, ratio
    std::vector<std::vector<std::string>> tuned;                           // sound, method, settings
    std::vector<std::string> missing;                                      // what the run left out
};

void note_unique(std::vector<std::string> *list, const std::string &word)
{
    if (std::find(list->begin(), list->end(), word) == list->end())
        list->push_back(word);
}

// The first field of a line says what the rest is. A line with an unknown keyword or too few
// fields is passed over. A repeated quality, attack, silence or sweep line replaces the earlier
// one, while tracks, residual, tuned and missing lines add up.
Results read_results(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        die(path + ": cannot be read");
    Results r;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> w;
        std::stringstream ss(line);
        std::string word;
        while (std::getline(ss, word, '\t'))
            w.push_back(word);
        if (w.empty())
            continue;
        // Reads the fields from a given one to the end of the line. Text that is no number becomes
        // 0, while "nan" becomes NAN.
        auto numbers = [&](size_t from) {
            std::vector<double> v;
            for (size_t i = from; i < w.size(); i++)
                v.push_back(std::strtod(w[i].c_str(), nullptr));
            return v;
        };
        if (w[0] == "sound" && w.size() >= 4) {
            note_unique(&r.sounds, w[1]);
            r.kind[w[1]] = w[2];
            r.duration[w[1]] = std::strtod(w[3].c_str(), nullptr);
        } else if (w[0] == "quality" && w.size() >= 6) {
            note_unique(&r.methods, w[2]);
            r.quality[{w[1], w[2]}] = numbers(3);
        } else if (w[0] == "attack" && w.size() >= 10) {
            // Ten fields are the keyword, the sound, the method and seven numbers, so the code
            // that reads these may index up to 6.
            r.attack[{w[1], w[2]}] = numbers(3);
        } else if (w[0] == "silence" && w.size() >= 7) {
            // Seven fields guarantee four numbers; the median lost is the fifth, so the table
            // checks for it.
            r.silence[{w[1], w[2]}] = numbers(3);
        } else if (w[0] == "tracks" && w.size() >= 3) {
            r.tracks.push_back({w[1], std::strtod(w[2].c_str(), nullptr)});
        } else if (w[0] == "time" && w.size() >= 5) {
            note_unique(&r.modes, w[3]);
            double s = std::strtod(w[4].c_str(), nullptr);
            // Adds up the sounds of a round, for the speed over the whole set; the best time of
            // each sound is kept apart, for the slowest one.
            r.round_seconds[w[3]][std::atoi(w[1].c_str())] += s;
            auto key = std::make_pair(w[2], w[3]);
            if (r.sound_seconds.count(key) == 0 || s < r.sound_seconds[key])
                r.sound_seconds[key] = s;
        } else if (w[0] == "sweep" && w.size() >= 6) {
            // A double can serve as a key here because the same text parses to the same value; 60
            // in the file is found again as 60.0.
            double res = std::strtod(w[2].c_str(), nullptr);
            if (std::find(r.resolutions.begin(), r.resolutions.end(), res) == r.resolutions.end())
                r.resolutions.push_back(res);
            r.sweep[{w[1], res}] = numbers(3);
        } else if (w[0] == "residual" && w.size() >= 3) {
            r.residual.push_back({w[1], std::strtod(w[2].c_str(), nullptr)});
        } else if (w[0] == "tuned" && w.size() >= 4) {
            r.tuned.push_back({w[1], w[2], w[3]});
        } else if (w[0] == "missing" && w.size() >= 2) {
            r.missing.push_back(w[1]);
        }
    }
    std::sort(r.resolutions.begin(), r.resolutions.end());
    return r;
}

// A figure for a table: "-" for none.
std::string figure(double v, int decimals = 1)
{
    if (std::isnan(v))
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

std::string json_number(double v)
{
    // JSON has no way to write NAN or infinity as a number.
    if (!std::isfinite(v))
        return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

std::string json_string(const std::string &s)
{
    // Escapes the quote and the backslash. Words from the results file cannot hold a tab or a
    // newline, as it was split at both.
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// NAN when the sound was not measured with the method or its line is too short. measure is 0 for
// the distance, 1 for the spectrogram's SNR and 2 for the waveform's ratio.
double quality_of(const Results &r, const std::string &sound, const std::string &method, size_t measure)
{
    auto it = r.quality.find({sound, method});
    return it == r.quality.end() || it->second.size() <= measure ? NAN : it->second[measure];
}

// Sounds without a figure are left out, so the medians of two methods may rest on different sets
// of sounds.
double median_quality(const Results &r, const std::string &method, size_t measure)
{
    std::vector<double> v;
    for (const std::string &s : r.sounds) {
        double q = quality_of(r, s, method, measure);
        if (!std::isnan(q))
            v.push_back(q);
    }
    return median(v);
}

// Indexed by the same 0 to 2 as quality_of and MEASURE_KEYS, so the two lists must keep one order.
const char *const MEASURE_NAMES[3] = {"log-spectral distance (dB, lower is better)",
                                      "magnitude-spectrogram SNR (dB)", "waveform signal-to-error (dB)"};
const char *const MEASURE_KEYS[3] = {"lsd", "spectrogram_snr", "waveform_ser"};

void print_quality_tables(const Results &r, std::FILE *out)
{
    for (size_t m = 0; m < 3; m++) {
        std::fprintf(out, "\n== %s, each sound's interior ==\n%-16s", MEASURE_NAMES[m], "sound");
        for (const std::string &method : r.methods)
            std::fprintf(out, " %11s", method.c_str());
        std::fprintf(out, "\n");
        for (const std::string &s : r.sounds) {
            std::fprintf(out, "%-16s", s.c_str());
            for (const std::string &method : r.methods)
                std::fprintf(out, " %11s", figure(quality_of(r, s, method, m)).c_str());
            std::fprintf(out, "\n");
        }
        std::fprintf(out, "%-16s", "MEDIAN");
        for (const std::string &method : r.methods)
            std::fprintf(out, " %11s", figure(median_quality(r, method, m)).c_str());
        std::fprintf(out, "\n");
    }
}

// The other analysers' methods: hetro and every ATS rendering.
std::vector<std::string> rival_methods(const Results &r)
{
    std::vector<std::string> v;
    for (const std::string &m : r.methods)
        if (m == "hetro" || m.rfind("ats", 0) == 0)
            v.push_back(m);
    return v;
}

// Sounds where mqanalyze's spectrogram SNR is not above every rival's.
std::vector<std::string> sounds_not_leading(const Results &r)
{
    std::vector<std::string> behind;
    for (const std::string &s : r.sounds) {
        // A sound with no figure for mqanalyze counts as behind any rival that has one, because a
        // comparison with NAN is false and is negated below. A tie counts as behind too; a rival
        // without a figure is passed over.
        double mine = quality_of(r, s, "mqanalyze", 1);
        for (const std::string &m : rival_methods(r))
            if (!(mine > quality_of(r, s, m, 1)) && !std::isnan(quality_of(r, s, m, 1))) {
                behind.push_back(s);
                break;
            }
    }
    return behind;
}

// Fields 4 on of a quality line: the lag, then the band gains.
void print_band_table(const Results &r, std::FILE *out)
{
    std::fprintf(out, "\n== bands: the rendering's level less the source's (dB), over the interior ==\n%-16s %-10s", "sound",
                 "method");
    for (int b = 0; b < BANDS; b++) {
        char name[32];
        std::snprintf(name, sizeof name, "%g-%gk", BAND_EDGES[b] / 1000, BAND_EDGES[b + 1] / 1000);
        std::fprintf(out, " %8s", name);
    }
    std::fprintf(out, "\n");
    for (const std::string &s : r.sounds)
        for (const std::string &m : r.methods) {
            // Needs all nine numbers of compare, so a line with just the three measures gets no
            // row here.
            auto it = r.quality.find({s, m});
            if (it == r.quality.end() || it->second.size() < 4 + BANDS || (m != "mqanalyze" && m != "ats-sinnoi"))
                continue;
            std::fprintf(out, "%-16s %-10s", s.c_str(), m.c_str());
            for (int b = 0; b < BANDS; b++)
                std::fprintf(out, " %8s", figure(it->second[4 + static_cast<size_t>(b)]).c_str());
            std::fprintf(out, "\n");
        }
}

void print_lead_table(const Results &r, std::FILE *out)
{
    std::fprintf(out, "\n== spectrogram SNR (dB): mqanalyze against hetro and ATS ==\n%-16s %11s", "sound",
                 "mqanalyze");
    std::vector<std::string> rivals = rival_methods(r);
    for (const std::string &m : rivals)
        std::fprintf(out, " %11s", m.c_str());
    std::fprintf(out, "  lead over the best other\n");
    for (const std::string &s : r.sounds) {
        double mine = quality_of(r, s, "mqanalyze", 1), best = NAN;
        std::fprintf(out, "%-16s %11s", s.c_str(), figure(mine).c_str());
        for (const std::string &m : rivals) {
            double q = quality_of(r, s, m, 1);
            std::fprintf(out, " %11s", figure(q).c_str());
            // best starts as NAN, against which q > best is false, so the isnan test is what lets
            // the first rival in.
            if (!std::isnan(q) && (std::isnan(best) || q > best))
                best = q;
        }
        std::fprintf(out, "  %s%s\n", figure(mine - best).c_str(), mine > best ? "" : "  BEHIND");
    }
}

void print_attack_table(const Results &r, std::FILE *out)
{
    std::fprintf(out,
                 "\n== attacks: the 20 ms before each onset below the 10 ms after it (dB), median over the onsets; "
                 "then over the onsets out of silence (the source 30 dB or more below) ==\n%-16s %-10s %7s %8s %10s "
                 "%15s %8s %10s\n",
                 "sound", "method", "onsets", "source", "rendering", "rendering range", "clean", "rendering");
    for (const std::string &s : r.sounds)
        for (const std::string &m : r.methods) {
            auto it = r.attack.find({s, m});
            if (it == r.attack.end())
                continue;
            const std::vector<double> &v = it->second;
            std::fprintf(out, "%-16s %-10s %7.0f %8s %10s %6s to %5s %8.0f %10s\n", s.c_str(), m.c_str(), v[0],
                         figure(v[1]).c_str(), figure(v[2]).c_str(), figure(v[3]).c_str(), figure(v[4]).c_str(),
                         v.size() > 5 ? v[5] : 0, v.size() > 6 ? figure(v[6]).c_str() : "-");
        }
}

void print_silence_table(const Results &r, std::FILE *out)
{
    std::fprintf(out,
                 "\n== digital silence: the rendering over the source's runs of exact zeros (10 ms or longer) "
                 "==\n%-16s %-10s %5s %9s %12s %16s %18s\n",
                 "sound", "method", "gaps", "gaps ms", "level dBFS", "ms below -90 dB", "median ms lost");
    for (const std::string &s : r.sounds)
        for (const std::string &m : r.methods) {
            auto it = r.silence.find({s, m});
            if (it == r.silence.end())
                continue;
            const std::vector<double> &v = it->second;
            // -200 is the mark that silence prints for exact zeros, so it is shown as a word and
            // not as a level.
            std::fprintf(out, "%-16s %-10s %5.0f %9.0f %12s %16.0f %18s\n", s.c_str(), m.c_str(), v[0], v[1],
                         v[2] <= -200 ? "zeros" : figure(v[2]).c_str(), v[3], v.size() > 4 ? figure(v[4]).c_str() : "-");
        }
}

// The length of the whole set over the median time of a round: 60 s of sound in rounds of 2, 3 and
// 4 s is 20 times real time. It holds only if each round timed all the sounds that total_duration
// covers.
double real_time_factor(const Results &r, const std::string &mode, double total_duration)
{
    auto it = r.round_seconds.find(mode);
    if (it == r.round_seconds.end())
        return NAN;
    std::vector<double> rounds;
    for (const auto &round : it->second)
        rounds.push_back(round.second);
    return total_duration / median(rounds);
}

void print_speed_table(const Results &r, std::FILE *out)
{
    // at() finds every sound, since one line of the results sets both the name and the duration.
    double total = 0;
    for (const std::string &s : r.sounds)
        total += r.duration.at(s);
    std::fprintf(out,
                 "\n== speed: times real time over the set (%.1f s of sound), the median of %zu interleaved rounds; "
                 "slowest sound (best of the rounds) ==\n%-36s %9s   %s\n",
                 total, r.round_seconds.empty() ? size_t{0} : r.round_seconds.begin()->second.size(), "mode",
                 "x real", "slowest sound");
    for (const std::string &mode : r.modes) {
        std::string slowest;
        double slowest_factor = 1e300;
        for (const std::string &s : r.sounds) {
            auto it = r.sound_seconds.find({s, mode});
            if (it == r.sound_seconds.end())
                continue;
            // Ranked by speed, not by seconds: 10 s of sound done in 1 s is slower than 2 s done
            // in 0.1 s.
            double f = r.duration.at(s) / it->second;
            if (f < slowest_factor) {
                slowest_factor = f;
                slowest = s;
            }
        }
        std::fprintf(out, "%-36s %9s   %s %s\n", mode.c_str(), figure(real_time_factor(r, mode, total)).c_str(),
                     slowest.c_str(), figure(slowest_factor).c_str());
    }
}

// The best of the sweep's fixed resolutions for a sound (spectrogram SNR).
double best_fixed(const Results &r, const std::string &sound, double *at)
{
    // The resolutions are in rising order and only a better figure replaces the best, so a tie
    // goes to the lower one. *at is not touched when the sound has no sweep, so callers set it
    // first.
    double best = NAN;
    for (double res : r.resolutions) {
        auto it = r.sweep.find({sound, res});
        if (it != r.sweep.end() && (std::isnan(best) || it->second[1] > best)) {
            best = it->second[1];
            *at = res;
        }
    }
    return best;
}

void print_sweep_table(const Results &r, std::FILE *out)
{
    if (r.resolutions.empty())
        return;
    std::fprintf(out, "\n== resolution: spectrogram SNR (dB) at fixed resolutions (Hz), and without --resolution ==\n%-16s",
                 "sound");
    for (double res : r.resolutions)
        std::fprintf(out, " %6.0f", res);
    std::fprintf(out, " %7s %9s %9s %9s\n", "best at", "without", "w - best", "w - 60");
    for (const std::string &s : r.sounds) {
        std::fprintf(out, "%-16s", s.c_str());
        for (double res : r.resolutions) {
            auto it = r.sweep.find({s, res});
            std::fprintf(out, " %6s", it == r.sweep.end() ? "-" : figure(it->second[1]).c_str());
        }
        double at = NAN, best = best_fixed(r, s, &at), without = quality_of(r, s, "mqanalyze", 1);
        auto sixty = r.sweep.find({s, 60.0});
        std::fprintf(out, " %7s %9s %9s %9s\n", figure(at, 0).c_str(), figure(without).c_str(),
                     figure(without - best).c_str(),
                     sixty == r.sweep.end() ? "-" : figure(without - sixty->second[1]).c_str());
    }
}

// Medians of (without --resolution) - (best fixed), and of (without) - (60 Hz).
void sweep_medians(const Results &r, double *against_best, double *least_against_best, double *against_sixty,
                   double *least_against_sixty)
{
    // The differences are taken sound by sound before the median, so each sound is compared with
    // itself. Sounds lacking either figure are left out.
    std::vector<double> b, s60;
    for (const std::string &s : r.sounds) {
        double at = 0, best = best_fixed(r, s, &at), without = quality_of(r, s, "mqanalyze", 1);
        if (!std::isnan(best) && !std::isnan(without))
            b.push_back(without - best);
        auto sixty = r.sweep.find({s, 60.0});
        if (sixty != r.sweep.end() && !std::isnan(without))
            s60.push_back(without - sixty->second[1]);
    }
    *against_best = median(b);
    *least_against_best = b.empty() ? NAN : *std::min_element(b.begin(), b.end());
    *against_sixty = median(s60);
    *least_against_sixty = s60.empty() ? NAN : *std::min_element(s60.begin(), s60.end());
}

// The range over the sounds of the per-sound medians of pre-attack drops:
// field 1 the source's, 2 mqanalyze's rendering's, 6 the rendering's at the
// onsets out of silence.
void attack_range(const Results &r, size_t field, double *least, double *most)
{
    *least = NAN;
    *most = NAN;
    for (const auto &a : r.attack) {
        // A sound without any onset out of silence has no median in field 6 and is skipped.
        if (a.first.second != "mqanalyze" || (field == 6 && a.second[5] < 1))
            continue;
        // A NAN, from a sound without onsets, does no harm: it fails the comparisons, and if it
        // came first the next value replaces it.
        double v = a.second[field];
        if (std::isnan(*least) || v < *least)
            *least = v;
        if (std::isnan(*most) || v > *most)
            *most = v;
    }
}

double worst_silence(const Results &r)
{
    // The highest level is the worst. NAN when no voice was measured, which the report shows as
    // "-".
    double worst = NAN;
    for (const auto &s : r.silence)
        if (s.first.second == "mqanalyze" && (std::isnan(worst) || s.second[2] > worst))
            worst = s.second[2];
    return worst;
}

// Prints the tables, then the figures beside their targets, then writes the same results as JSON.
// The targets are only printed: a missed one does not change the exit status.
int report(int argc, char **argv)
{
    if (argc != 4)
        die("usage: real_measure report RESULTS.tsv SUMMARY.json");
    Results r = read_results(argv[2]);
    std::FILE *out = stdout;
    if (!r.missing.empty()) {
        std::fprintf(out, "\nLEFT OUT, missing (bash scripts/install-bench-deps.sh installs them):");
        for (const std::string &m : r.missing)
            std::fprintf(out, " %s", m.c_str());
        std::fprintf(out, "\n");
    }
    print_quality_tables(r, out);
    print_lead_table(r, out);
    print_band_table(r, out);
    print_attack_table(r, out);
    print_silence_table(r, out);
    if (!r.tracks.empty()) {
        std::fprintf(out, "\n== tracks (mqdump --stats) ==\n");
        for (const auto &t : r.tracks)
            std::fprintf(out, "%-46s %8.0f\n", t.first.c_str(), t.second);
    }
    if (!r.tuned.empty()) {
        std::fprintf(out, "\n== the other analysers' settings, the best of three a sound by spectrogram SNR ==\n");
        for (const std::vector<std::string> &t : r.tuned)
            std::fprintf(out, "%-16s %-10s %s\n", t[0].c_str(), t[1].c_str(), t[2].c_str());
    }
    print_speed_table(r, out);
    print_sweep_table(r, out);
    if (!r.residual.empty()) {
        std::fprintf(out, "\n== mqsynth --residual: signal-to-residual ratio (dB) ==\n");
        for (const auto &t : r.residual)
            std::fprintf(out, "%-16s %8.1f\n", t.first.c_str(), t.second);
    }

    double total = 0;
    for (const std::string &s : r.sounds)
        total += r.duration.at(s);
    double attack_least, attack_most, source_least, source_most, clean_least, clean_most;
    double vs_best, vs_best_least, vs_sixty, vs_sixty_least;
    attack_range(r, 2, &attack_least, &attack_most);
    attack_range(r, 1, &source_least, &source_most);
    attack_range(r, 6, &clean_least, &clean_most);
    sweep_medians(r, &vs_best, &vs_best_least, &vs_sixty, &vs_sixty_least);
    // Ends as the greater of the two counts. The negated comparison is true against NAN, so the
    // first count found is taken. The labels must match those in the results file letter for
    // letter.
    double dither_tracks = NAN;
    for (const auto &t : r.tracks)
        if ((t.first == "four sines, sox dither, mqanalyze" || t.first == "four sines, sox dither -s, mqanalyze") &&
            !(t.second <= dither_tracks))
            dither_tracks = t.second;
    std::vector<std::string> behind = sounds_not_leading(r);

    std::fprintf(out, "\n== the targets (mqanalyze at its defaults) ==\n");
    std::fprintf(out, "%-58s %10s   %s\n", "median log-spectral distance", figure(median_quality(r, "mqanalyze", 0)).c_str(),
                 "target <= 3.0 dB");
    std::fprintf(out, "%-58s %10s   %s\n", "median magnitude-spectrogram SNR", figure(median_quality(r, "mqanalyze", 1)).c_str(),
                 "target >= 30 dB");
    std::fprintf(out, "%-58s %10s   %s\n", "median waveform signal-to-error", figure(median_quality(r, "mqanalyze", 2)).c_str(),
                 "target >= 27 dB");
    std::string behind_text = behind.empty() ? "none" : "";
    for (const std::string &b : behind)
        behind_text += (behind_text.empty() ? "" : ",") + b;
    std::fprintf(out, "%-58s %10s   %s\n", "sounds not above both hetro and ATS (spectrogram SNR)", behind_text.c_str(),
                 "target: none");
    std::fprintf(out, "%-58s %4s to %s   %s (the source %s to %s)\n",
                 "the 20 ms before each attack, below it (per-sound medians)", figure(attack_least).c_str(),
                 figure(attack_most).c_str(), "target >= 30 dB", figure(source_least).c_str(),
                 figure(source_most).c_str());
    std::fprintf(out, "%-58s %4s to %s   %s\n", "  the same, attacks out of silence only (source >= 30 dB below)",
                 figure(clean_least).c_str(), figure(clean_most).c_str(), "target >= 30 dB");
    double silence_level = worst_silence(r);
    std::fprintf(out, "%-58s %10s   %s\n", "digital silence between words (worst voice, dBFS)",
                 silence_level <= -200 ? "zeros" : figure(silence_level).c_str(), "target <= -90 dB");
    std::fprintf(out, "%-58s %10s   %s\n", "tracks for four sines with sox's dithers (3 s, the more)", figure(dither_tracks, 0).c_str(),
                 "target <= 12");
    // The mode is looked up by its exact text in the time lines; any other spelling there gives
    // "-" here.
    std::fprintf(out, "%-58s %10s   %s\n", "speed, --threads 1 (x real time)",
                 figure(real_time_factor(r, "mqanalyze --threads 1", total)).c_str(), "target >= 10");
    std::fprintf(out, "%-58s %10s   %s\n", "speed, default threads (x real time)",
                 figure(real_time_factor(r, "mqanalyze", total)).c_str(), "target >= 100");
    std::fprintf(out, "%-58s %10s   %s\n", "speed, --plain --threads 1 (x real time)",
                 figure(real_time_factor(r, "mqanalyze --plain --threads 1", total)).c_str(), "bound >= 100");
    std::fprintf(out, "%-58s %10s   %s\n", "without --resolution - best fixed (median, least)",
                 (figure(vs_best) + ", " + figure(vs_best_least)).c_str(), "target >= -1 dB");
    std::fprintf(out, "%-58s %10s   %s\n", "without --resolution - 60 Hz (median, least)",
                 (figure(vs_sixty) + ", " + figure(vs_sixty_least)).c_str(), "target >= 0 on every sound");

    // The JSON is put together by hand: each list writes its comma before an item, for all but the
    // first, so that none trails.
    std::ofstream json(argv[3]);
    json << "{\n  \"sounds\": [";
    for (size_t i = 0; i < r.sounds.size(); i++)
        json << (i ? ", " : "") << json_string(r.sounds[i]);
    json << "],\n  \"missing\": [";
    for (size_t i = 0; i < r.missing.size(); i++)
        json << (i ? ", " : "") << json_string(r.missing[i]);
    json << "],\n  \"medians\": {";
    for (size_t i = 0; i < r.methods.size(); i++) {
        json << (i ? "," : "") << "\n    " << json_string(r.methods[i]) << ": {";
        for (size_t m = 0; m < 3; m++)
            json << (m ? ", " : "") << json_string(MEASURE_KEYS[m]) << ": " << json_number(median_quality(r, r.methods[i], m));
        json << "}";
    }
    json << "\n  },\n  \"per_sound\": {";
    for (size_t i = 0; i < r.sounds.size(); i++) {
        json << (i ? "," : "") << "\n    " << json_string(r.sounds[i]) << ": {";
        for (size_t j = 0; j < r.methods.size(); j++) {
            json << (j ? ", " : "") << json_string(r.methods[j]) << ": [";
            for (size_t m = 0; m < 3; m++)
                json << (m ? ", " : "") << json_number(quality_of(r, r.sounds[i], r.methods[j], m));
            json << "]";
        }
        json << "}";
    }
    // The edges are repeated here as text and must follow any change to BAND_EDGES.
    json << "\n  },\n  \"band_gain_db\": {\"edges_hz\": [0, 1000, 2000, 5000, 10000, 20000]";
    for (const std::string &sound : r.sounds) {
        auto it = r.quality.find({sound, "mqanalyze"});
        if (it == r.quality.end() || it->second.size() < 4 + BANDS)
            continue;
        json << ",\n    " << json_string(sound) << ": [";
        for (int b = 0; b < BANDS; b++)
            json << (b ? ", " : "") << json_number(it->second[4 + static_cast<size_t>(b)]);
        json << "]";
    }
    json << "\n  },\n  \"not_leading\": [";
    for (size_t i = 0; i < behind.size(); i++)
        json << (i ? ", " : "") << json_string(behind[i]);
    json << "],\n  \"attack_drop_db\": {";
    // A map's iterator has no index to test, so a flag tells the first item, which takes no comma.
    bool first = true;
    for (const auto &a : r.attack) {
        json << (first ? "" : ", ") << json_string(a.first.first + " " + a.first.second) << ": {\"all\": "
             << json_number(a.second[2]) << ", \"out_of_silence\": " << json_number(a.second[6]) << "}";
        first = false;
    }
    json << "},\n  \"silence_level_db\": {";
    first = true;
    for (const auto &s : r.silence) {
        json << (first ? "" : ", ") << json_string(s.first.first + " " + s.first.second) << ": "
             << json_number(s.second[2]);
        first = false;
    }
    json << "},\n  \"tracks\": {";
    for (size_t i = 0; i < r.tracks.size(); i++)
        json << (i ? ", " : "") << json_string(r.tracks[i].first) << ": " << json_number(r.tracks[i].second);
    json << "},\n  \"real_time\": {";
    for (size_t i = 0; i < r.modes.size(); i++)
        json << (i ? ", " : "") << json_string(r.modes[i]) << ": " << json_number(real_time_factor(r, r.modes[i], total));
    json << "},\n  \"resolution\": {\"without_minus_best_median\": " << json_number(vs_best)
         << ", \"without_minus_best_least\": " << json_number(vs_best_least)
         << ", \"without_minus_60_median\": " << json_number(vs_sixty)
         << ", \"without_minus_60_least\": " << json_number(vs_sixty_least) << ", \"best\": {";
    for (size_t i = 0; i < r.sounds.size(); i++) {
        double at = NAN, best = best_fixed(r, r.sounds[i], &at);
        json << (i ? ", " : "") << json_string(r.sounds[i]) << ": [" << json_number(at) << ", " << json_number(best)
             << "]";
    }
    json << "}},\n  \"residual_db\": {";
    for (size_t i = 0; i < r.residual.size(); i++)
        json << (i ? ", " : "") << json_string(r.residual[i].first) << ": " << json_number(r.residual[i].second);
    json << "}\n}\n";
    // Catches both a file that could not be opened and one that could not be written in full.
    if (!json.flush())
        die(std::string(argv[3]) + ": write error");
    return 0;
}

}   // namespace

// Hands the whole command line on, so a command's own arguments start at argv[2] and each command
// checks their number itself.
int main(int argc, char **argv)
{
    std::string command = argc > 1 ? argv[1] : "";
    if (command == "midi")
        return write_midi(argc, argv);
    if (command == "zero-pauses")
        return zero_pauses(argc, argv);
    if (command == "compare")
        return compare(argc, argv);
    if (command == "attacks")
        return attacks(argc, argv);
    if (command == "silence")
        return silence(argc, argv);
    if (command == "report")
        return report(argc, argv);
    die("usage: real_measure midi|zero-pauses|compare|attacks|silence|report ...");
}

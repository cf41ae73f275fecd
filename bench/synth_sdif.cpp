// The synthetic spectra. A harmonic spectrum keeps its partials on a
// fundamental that drifts slowly and carries a vibrato, dropping single
// partials for a while. In an inharmonic spectrum every track glides slowly
// from its own frequency, a few fast enough to cross their neighbours, and
// each track that ends is replaced by a new one anywhere in the band. A dense
// spectrum does the same with tracks spread log-uniformly, each with a
// vibrato of its own. The same parameters always give the same bytes.
#include "synth_sdif.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "support/split_mix.h"

namespace {

const double TWO_PI = 6.283185307179586;


struct Track {
    double base;       // Hz at the track's birth
    double glide;      // relative change per second
    double born;       // time of birth
    double amp;
    double phase;
    bool sounding;
    double vibrato_depth = 0.0;   // relative; dense spectra only
    double vibrato_rate = 0.0;    // Hz
    double vibrato_phase = 0.0;
};

struct Row {
    float freq, amp, phase, index;
};

void new_inharmonic_track(Track *t, Random *r, double now, double max_freq)
{
    t->base = uniform(r, 40.0, max_freq);
    bool fast = uniform(r, 0, 1) < 0.04;
    t->glide = fast ? uniform(r, -0.15, 0.15) : uniform(r, -0.005, 0.005);
    t->born = now;
    t->amp = uniform(r, 0.001, 0.1);
    t->phase = uniform(r, -3.14, 3.14);
    t->sounding = true;
}

const double DENSE_LOWEST = 50.0;

void new_dense_track(Track *t, Random *r, double now, double max_freq)
{
    t->base = DENSE_LOWEST * std::exp(uniform(r, 0.0, std::log(max_freq / DENSE_LOWEST)));
    t->glide = uniform(r, -0.01, 0.01);
    t->born = now;
    t->amp = uniform(r, 0.001, 0.1);
    t->phase = uniform(r, -3.14, 3.14);
    t->sounding = true;
    t->vibrato_depth = uniform(r, 0.0, 0.004);
    t->vibrato_rate = uniform(r, 4.0, 7.0);
    t->vibrato_phase = uniform(r, 0.0, TWO_PI);
}

void new_harmonic_partial(Track *t, Random *r, int number, double f0)
{
    t->base = number * f0 * (1.0 + uniform(r, -0.001, 0.001));
    t->glide = 0.0;
    t->born = 0.0;
    t->amp = 0.2 / (1.0 + 0.05 * number);
    t->phase = uniform(r, -3.14, 3.14);
    t->sounding = true;
}

// Frequency of a track at time now; harmonic partials follow the shared
// fundamental's drift and vibrato through scale.
double track_freq(const Track *t, double now, double scale)
{
    double f = t->base * (1.0 + t->glide * (now - t->born)) * scale;
    if (t->vibrato_depth != 0.0)
        f *= 1.0 + t->vibrato_depth * std::sin(TWO_PI * t->vibrato_rate * now + t->vibrato_phase);
    return f;
}

// Harmonic partials drop out and return; inharmonic tracks end and are
// replaced, also when they glide out of the band.
void step_tracks(std::vector<Track> &tracks, const SynthParams *p, Random *r, double now)
{
    for (Track &t : tracks) {
        if (p->spectrum == SPECTRUM_HARMONIC) {
            if (t.sounding ? uniform(r, 0, 1) < 0.003 : uniform(r, 0, 1) < 0.05)
                t.sounding = !t.sounding;
            continue;
        }
        double f = track_freq(&t, now, 1.0);
        if (p->spectrum == SPECTRUM_DENSE) {
            if (uniform(r, 0, 1) < 0.01 || f < DENSE_LOWEST || f > p->max_freq)
                new_dense_track(&t, r, now, p->max_freq);
            continue;
        }
        if (uniform(r, 0, 1) < 0.01 || f < 20.0 || f > p->max_freq)
            new_inharmonic_track(&t, r, now, p->max_freq);
    }
}

void put_be32(std::vector<unsigned char> &out, uint32_t v)
{
    for (int i = 3; i >= 0; i--)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void put_float(std::vector<unsigned char> &out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put_be32(out, bits);
}

void put_double(std::vector<unsigned char> &out, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    put_be32(out, static_cast<uint32_t>(bits >> 32));
    put_be32(out, static_cast<uint32_t>(bits));
}

void put_text(std::vector<unsigned char> &out, const char *four)
{
    out.insert(out.end(), four, four + 4);
}

// One frame: rows in strictly rising frequency, dealt round-robin into the
// frame's matrices.
void put_frame(std::vector<unsigned char> &out, double time, const std::vector<Row> &rows, int matrices)
{
    size_t rows_total = rows.size();
    uint32_t size = 16 + 16 * static_cast<uint32_t>(matrices) + 16 * static_cast<uint32_t>(rows_total);
    put_text(out, "1TRC");
    put_be32(out, size);
    put_double(out, time);
    put_be32(out, 0);
    put_be32(out, static_cast<uint32_t>(matrices));
    for (int m = 0; m < matrices; m++) {
        size_t count = rows_total / matrices + (static_cast<size_t>(m) < rows_total % matrices ? 1 : 0);
        put_text(out, "1TRC");
        put_be32(out, 4);
        put_be32(out, static_cast<uint32_t>(count));
        put_be32(out, 4);
        for (size_t i = m; i < rows_total; i += matrices) {
            put_float(out, rows[i].index);
            put_float(out, rows[i].freq);
            put_float(out, rows[i].amp);
            put_float(out, rows[i].phase);
        }
    }
}

void collect_rows(std::vector<Track> &tracks, double now, double scale, double hop, std::vector<Row> &rows)
{
    rows.clear();
    for (size_t i = 0; i < tracks.size(); i++) {
        Track &t = tracks[i];
        double f = track_freq(&t, now, scale);
        t.phase = std::remainder(t.phase + TWO_PI * f * hop, TWO_PI);
        if (!t.sounding)
            continue;
        double amp = t.amp * (1.0 + 0.1 * std::sin(TWO_PI * 0.7 * now + static_cast<double>(i)));
        rows.push_back({static_cast<float>(f), static_cast<float>(amp), static_cast<float>(t.phase),
                        static_cast<float>(i + 1)});
    }
    std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.freq < b.freq; });
    for (size_t i = 1; i < rows.size(); i++)
        if (!(rows[i].freq > rows[i - 1].freq))
            rows[i].freq = std::nextafter(rows[i - 1].freq, 1e30f);
}

} // namespace

int parse_spectrum(const char *text, Spectrum *spectrum)
{
    if (std::strcmp(text, "harmonic") == 0)
        *spectrum = SPECTRUM_HARMONIC;
    else if (std::strcmp(text, "inharmonic") == 0)
        *spectrum = SPECTRUM_INHARMONIC;
    else if (std::strcmp(text, "dense") == 0)
        *spectrum = SPECTRUM_DENSE;
    else
        return -1;
    return 0;
}

int write_synth_sdif(const SynthParams *p, const char *path)
{
    FILE *out = std::fopen(path, "wb");
    if (out == nullptr)
        return -1;
    std::vector<unsigned char> bytes;
    put_text(bytes, "SDIF");
    put_be32(bytes, 8);
    put_be32(bytes, 3);
    put_be32(bytes, 1);

    Random r{p->seed};
    int matrices = p->matrices < 1 ? 1 : p->matrices;
    double f0 = p->max_freq / (p->partials + 1);
    std::vector<Track> tracks(p->partials);
    for (int i = 0; i < p->partials; i++) {
        if (p->spectrum == SPECTRUM_HARMONIC)
            new_harmonic_partial(&tracks[i], &r, i + 1, f0);
        else if (p->spectrum == SPECTRUM_DENSE)
            new_dense_track(&tracks[i], &r, p->start - uniform(&r, 0.0, 1.0), p->max_freq);
        else
            new_inharmonic_track(&tracks[i], &r, p->start - uniform(&r, 0.0, 1.0), p->max_freq);
    }

    std::vector<Row> rows;
    bool failed = false;
    for (int k = 0; k < p->frames && !failed; k++) {
        double now = p->start + k * p->hop;
        double scale = 1.0;
        if (p->spectrum == SPECTRUM_HARMONIC)
            scale = (1.0 + 0.02 * std::sin(TWO_PI * 0.05 * now)) * (1.0 + 0.006 * std::sin(TWO_PI * 5.5 * now));
        if (k > 0)
            step_tracks(tracks, p, &r, now);
        collect_rows(tracks, now, scale, p->hop, rows);
        put_frame(bytes, now, rows, matrices);
        if (bytes.size() >= (1u << 20)) {
            failed = std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size();
            bytes.clear();
        }
    }
    if (!failed && !bytes.empty())
        failed = std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size();
    if (std::fclose(out) != 0)
        failed = true;
    return failed ? -1 : 0;
}

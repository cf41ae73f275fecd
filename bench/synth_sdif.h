// Synthetic SDIF 1TRC files for the benchmark: harmonic, inharmonic or dense
// inharmonic spectra with slow drift, vibrato, births, deaths and crossing
// tracks.
#ifndef TRACKWELD_BENCH_SYNTH_SDIF_H
#define TRACKWELD_BENCH_SYNTH_SDIF_H

#include <cstdint>

// A dense spectrum spreads its tracks log-uniformly from 50 Hz to max_freq,
// each drifting slowly with its own vibrato, and about 1% of them end and are
// replaced in every frame.
enum Spectrum { SPECTRUM_HARMONIC, SPECTRUM_INHARMONIC, SPECTRUM_DENSE };

struct SynthParams {
    Spectrum spectrum = SPECTRUM_HARMONIC;
    int frames = 1000;
    int partials = 300;        // tracks sounding at once
    double hop = 0.0058;       // seconds between frames
    double start = 0.01;       // time tag of the first frame
    int matrices = 1;          // per frame; rows are dealt round-robin, each matrix ascending
    double max_freq = 20000.0; // Hz
    uint64_t seed = 1;
};

// Writes the file; 0 on success, -1 when it cannot be written.
int write_synth_sdif(const SynthParams *params, const char *path);

// Parses "harmonic", "inharmonic" or "dense"; 0 on success, -1 otherwise.
int parse_spectrum(const char *text, Spectrum *spectrum);

#endif

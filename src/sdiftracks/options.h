// The sdiftracks command line, parsed into a plain record.
#ifndef TRACKWELD_SDIFTRACKS_OPTIONS_H
#define TRACKWELD_SDIFTRACKS_OPTIONS_H

#include <cstdint>
#include <cstdio>

// Rows below 20 Hz are of no use to a conversion and make the converter
// plan an FFT of millions of points: dropped unless --min-freq says less.
const double DEFAULT_MIN_FREQ = 20.0;

struct TracksOptions {
    bool help = false;
    bool version = false;
    bool info = false;           // --info IN.sdif
    bool stream_given = false;   // --stream ID
    int32_t stream_id = 0;
    bool hop_given = false;   // --hop SECONDS
    double hop = 0.0;
    bool min_freq_given = false;   // --min-freq HZ: rows below it are dropped; 0 keeps them all
    double min_freq = DEFAULT_MIN_FREQ;
    bool min_amp_given = false;   // --min-amp DB: rows this far below the largest amplitude are dropped
    double min_amp = 0.0;
    const char *in = nullptr;
    const char *out = nullptr;   // not with --info
};

// Fills options from argv; 0 on success, -1 after writing the reason to err.
int parse_tracks_options(int argc, char **argv, TracksOptions *options, FILE *err);

void print_tracks_usage(FILE *stream);

#endif

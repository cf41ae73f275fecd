// The mqanalyze command line: analysis settings, thresholds, channel, mode
// and threads, the sound file and the SDIF file, parsed into a plain record.
#ifndef TRACKWELD_MQANALYZE_OPTIONS_H
#define TRACKWELD_MQANALYZE_OPTIONS_H

#include <cstdio>

struct AnalyzeOptions {
    double resolution = 60;      // Hz; the window is 4.5 / resolution seconds long
    bool resolution_given = false;   // false: chosen from the sound
    double hop = 0.005;          // seconds between frames
    double floor_db = -100;      // peaks below this level (dB re amplitude 1) are dropped
    double relative_db = 80;     // peaks this far below the frame's strongest are dropped
    long max_peaks = 400;        // per frame
    double min_freq = 20;        // Hz
    double max_freq = 0;         // Hz; 0: 0.49 x the sample rate
    long min_track = 1;          // frames; shorter tracks are dropped
    long channel = 0;            // 1-based; 0: the mean of all channels
    bool plain = false;          // plain spectral estimates only
    long threads = 0;            // 0: one per processor
    bool help = false;
    bool version = false;
    const char *input = nullptr;   // the sound file
    const char *output = nullptr;  // the SDIF file
};

constexpr long MQANALYZE_MAX_PEAKS = 7000;   // below the converter's frame cap with births and deaths
constexpr long MQANALYZE_MAX_THREADS = 1024;

// Fills options from argv; 0 on success, -1 after writing the reason to err.
int parse_analyze_options(int argc, char **argv, AnalyzeOptions *options, FILE *err);

void print_analyze_usage(FILE *stream);

#endif

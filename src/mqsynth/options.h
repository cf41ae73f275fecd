// The mqsynth command line: phase rule, output rate, record range, level,
// sample format, the sound a residual is taken from, the MQ file and the
// sound file, parsed into a plain record.
#ifndef TRACKWELD_MQSYNTH_OPTIONS_H
#define TRACKWELD_MQSYNTH_OPTIONS_H

#include <cstdio>

enum PhaseChoice { PHASE_FROM_FILE, PHASE_GIVEN, PHASE_IGNORED };
enum LevelChoice { LEVEL_PLAIN, LEVEL_GAIN, LEVEL_NORMALIZE };
enum SampleBits { BITS_DEFAULT, BITS_16, BITS_24, BITS_FLOAT };

struct SynthOptions {
    PhaseChoice phase = PHASE_FROM_FILE;
    int rate = 0;                  // Hz; 0: the header's srate
    double period = 0;             // seconds; 0: the header's frame_period
    bool has_range = false;        // --frames given
    long first = 0;                // first and last record rendered, inclusive
    long last = -1;                // -1: to the last record
    LevelChoice level = LEVEL_PLAIN;
    double gain_db = 0;            // for LEVEL_GAIN
    SampleBits bits = BITS_DEFAULT;
    bool help = false;
    bool version = false;
    const char *residual = nullptr;   // --residual SOUND: write SOUND minus the rendering
    const char *input = nullptr;   // the MQ file
    const char *output = nullptr;  // the sound file
};

constexpr int MQSYNTH_MAX_RATE = 1000000;
constexpr double MQSYNTH_MAX_GAIN_DB = 770;   // 10^38.5, below the largest float

// Fills options from argv; 0 on success, -1 after writing the reason to err.
int parse_synth_options(int argc, char **argv, SynthOptions *options, FILE *err);

void print_synth_usage(FILE *stream);

#endif

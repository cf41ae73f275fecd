// The --html page's underlay: the magnitude spectrogram of the sound the
// analysis came from (--sound, a WAV file), in a pyramid of levels like
// the tracks' (the coarsest about 1024 columns, each finer level twice as
// many, the finest one column per record where the bound allows), each
// column UNDERLAY_ROWS rows from 0 Hz to the top of the page's view, one
// byte a cell: 0 at -90 dB re full scale or below, 255 at 0 dB.
#ifndef TRACKWELD_MQDUMP_HTML_UNDERLAY_H
#define TRACKWELD_MQDUMP_HTML_UNDERLAY_H

#include <cstdio>
#include <string>
#include <vector>

#include "mqdump/html_bytes.h"

constexpr long UNDERLAY_ROWS = 256;
constexpr size_t UNDERLAY_BYTES_MAX = 2400000;   // binary bytes of all levels at most (as base64: 3.2 MB)

struct UnderlayLevel {
    long records_per_column = 1;
    PageBytes cells;   // column after column, UNDERLAY_ROWS each, lowest row first
};

struct Underlay {
    double rate = 0, top = 0;   // the sound's sample rate; the frequency of the top row's upper edge
    long frames = 0;            // the sound's length in samples
    std::vector<UnderlayLevel> levels;   // coarsest first
};

// Reads the WAV file at path and makes the underlay of records records from
// record first, period seconds apart, up to top Hz; false after writing why
// into *why.
bool make_underlay(const char *path, long first, long records, double period, double top, Underlay *underlay,
                   std::string *why);

#endif

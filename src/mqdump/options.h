// The mqdump command line: which form to show, the record range and the
// file, parsed into a plain record.
#ifndef TRACKWELD_MQDUMP_OPTIONS_H
#define TRACKWELD_MQDUMP_OPTIONS_H

#include <cstdio>

enum DumpMode { DUMP_TEXT, DUMP_HEADER, DUMP_STATS, DUMP_CHECK, DUMP_CSV, DUMP_SVG, DUMP_SDIF, DUMP_JSON, DUMP_HTML };

struct DumpOptions {
    DumpMode mode = DUMP_TEXT;
    const char *svg_path = nullptr;    // for DUMP_SVG
    const char *sdif_path = nullptr;   // for DUMP_SDIF
    const char *html_path = nullptr;   // for DUMP_HTML
    const char *sound_path = nullptr;  // --sound: the page's underlay
    bool json = false;                 // --json: DUMP_JSON, or with DUMP_HEADER or DUMP_CHECK
    bool has_range = false;            // --frames given
    const char *range_text = nullptr;  // as given
    long first = 0;                    // first and last record shown, inclusive
    long last = -1;                    // -1: to the last record
    bool help = false;
    bool version = false;
    const char *file = nullptr;
};

// Fills options from argv; 0 on success, -1 after writing the reason to err.
int parse_dump_options(int argc, char **argv, DumpOptions *options, FILE *err);

void print_dump_usage(FILE *stream);

// True when record number k lies inside the range of options.
bool record_in_range(const DumpOptions *options, long k);

#endif

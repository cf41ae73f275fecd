// The mqhead command line: the head file to start from, the strings and
// value 9 to set, and the head file to write, parsed into a plain record.
#ifndef TRACKWELD_MQHEAD_HEAD_OPTIONS_H
#define TRACKWELD_MQHEAD_HEAD_OPTIONS_H

#include <cstdint>
#include <cstdio>

// Strings 1 to SETTABLE_STRINGS can be set; string 10 is replaced by every
// conversion with the run's start time.
constexpr int SETTABLE_STRINGS = 9;

struct HeadOptions {
    const char *from = nullptr;                      // --from FILE
    const char *strings[SETTABLE_STRINGS] = {};      // --string N=TEXT, by N - 1; null: not given
    bool has_value9 = false;
    uint32_t value9 = 0;                             // --value9 HEX, as the four bytes read big-endian
    bool help = false;
    bool version = false;
    const char *out = nullptr;                       // OUT.head
};

// Fills options from argv; 0 on success, -1 after writing the reason to err.
int parse_head_options(int argc, char **argv, HeadOptions *options, FILE *err);

void print_head_usage(FILE *stream);

#endif

// A range of MQ records as the tools' --frames takes it: FIRST:LAST,
// numbered from 0, inclusive, either end left out for the file's own.
#ifndef TRACKWELD_COMMAND_LINE_RECORD_RANGE_H
#define TRACKWELD_COMMAND_LINE_RECORD_RANGE_H

#include <cstdio>

#include "command_line/option_words.h"

// Reads FIRST:LAST into first and last (last -1: to the last record); 0, or
// -1 when text is not such a range or FIRST lies after LAST.
int parse_record_range(const char *text, long *first, long *last);

// The usage error of a --frames without its value, for a tool's table of
// options.
constexpr const char *FRAMES_NEEDS = "option --frames needs a range FIRST:LAST";

// range, the value of --frames, read as above; 0, or -1 after the tool's
// usage error on err.
int read_frames_value(const char *range, const char *tool, FILE *err, long *first, long *last);

// The value of the --frames option, the word last given on walk, read as
// above: the text given, or null after the tool's usage error on err.
const char *take_frames_option(WordWalk *walk, const char *tool, FILE *err, long *first, long *last);

// True when record k lies from first to last (last -1: no end).
bool in_record_range(long first, long last, long k);

#endif

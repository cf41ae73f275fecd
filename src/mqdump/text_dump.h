// The text forms: the header with its strings escaped and its values by name
// and type, and the frame records one peak a line.
#ifndef TRACKWELD_MQDUMP_TEXT_DUMP_H
#define TRACKWELD_MQDUMP_TEXT_DUMP_H

#include <cstdio>
#include <string>

#include "mqdump/record_walk.h"
#include "mqdump/options.h"

void print_header(FILE *out, const MqReader *reader);

// The string as the header dump shows it between its double quotes:
// printable ASCII as it stands, the usual escapes for quote, backslash,
// newline, tab and carriage return, \xHH for every other byte.
std::string escaped_text(const char *text);

// The records of walk inside the range of options, each with its peaks;
// the walk stops after the range's last record.
void print_records(FILE *out, RecordWalk *walk, const DumpOptions *options);

#endif

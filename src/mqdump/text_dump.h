// The text forms: the header with its strings escaped and its values by name
// and type, and the frame records one peak a line.
#ifndef TRACKWELD_MQDUMP_TEXT_DUMP_H
#define TRACKWELD_MQDUMP_TEXT_DUMP_H

#include <cstdio>

#include "mqdump/mq_reader.h"
#include "mqdump/options.h"

void print_header(FILE *out, const MqFile *file);

// The records inside the range of options, each with its peaks.
void print_records(FILE *out, const MqFile *file, const DumpOptions *options);

#endif

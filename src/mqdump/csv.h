// The --csv form: one row per peak with its track number, after a header row.
#ifndef TRACKWELD_MQDUMP_CSV_H
#define TRACKWELD_MQDUMP_CSV_H

#include <cstdio>

#include "mqdump/mq_reader.h"
#include "mqdump/options.h"

// Rows for the records inside the range of options; tracks are numbered
// over the whole file, so a range shows the same numbers as the full table.
void print_csv(FILE *out, const MqFile *file, const DumpOptions *options);

#endif

// The --csv form: one row per peak with its track number and time, after a
// header row.
#ifndef TRACKWELD_MQDUMP_CSV_H
#define TRACKWELD_MQDUMP_CSV_H

#include <cstdio>

#include "mqdump/options.h"
#include "mqdump/record_walk.h"

// Rows for the records of walk inside the range of options; tracks are
// numbered over the whole file, so a range shows the same numbers as the
// full table. The walk stops after the range's last record.
void print_csv(FILE *out, RecordWalk *walk, const DumpOptions *options);

#endif

// The --stats summary: counts of records, peaks and tracks, track lengths,
// frequency range, largest amplitude and duration.
#ifndef TRACKWELD_MQDUMP_STATS_H
#define TRACKWELD_MQDUMP_STATS_H

#include <cstdio>

#include "mqdump/mq_reader.h"

void print_stats(FILE *out, const MqFile *file);

#endif

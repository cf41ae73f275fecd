// The --check validation of an MQ file whose header reads whole: record
// layout, record count, links, track ends and peak values; its problems as
// lines of text or as a JSON document.
#ifndef TRACKWELD_MQDUMP_CHECK_H
#define TRACKWELD_MQDUMP_CHECK_H

#include <cstdio>

#include "mqdump/record_walk.h"

// Checks the records of walk, just opened over a file that count describes
// (count_records), and prints each problem in file order, then the verdict,
// naming the file as name: as text lines, or as one JSON document when
// json is set. Returns the number of problems.
long check_mq_file(FILE *out, RecordWalk *walk, const RecordCount *count, const char *name, bool json);

#endif

// The --check validation of an MQ file whose header reads whole: record
// layout, record count, links, track ends and peak values.
#ifndef TRACKWELD_MQDUMP_CHECK_H
#define TRACKWELD_MQDUMP_CHECK_H

#include <cstdio>

#include "mqdump/mq_reader.h"

// Prints one line per problem, in file order, then the verdict line naming
// the file as name; returns the number of problems.
long check_mq_file(FILE *out, const MqFile *file, const char *name);

#endif

// The --check validation of an MQ file whose header reads whole: record
// layout, record count, links, track ends and peak values; its problems as
// lines of text or as a JSON document.
#ifndef TRACKWELD_MQDUMP_CHECK_H
#define TRACKWELD_MQDUMP_CHECK_H

#include <cstddef>
#include <cstdio>
#include <string>

#include "mqdump/record_walk.h"

// The most bytes of problems held in memory while the record count is not
// yet known.
constexpr size_t CHECK_SPOOL_BYTES = 4 << 20;

struct CheckOutcome {
    long problems = 0;
    bool read_error = false;       // the file could not be read through: nothing was written
    std::string read_error_text;   // print_records_ending's line for it
};

// Checks the records of walk, just opened, and prints each problem in file
// order, then the verdict, naming the file as name: as text lines, or as
// one JSON document when json is set. Problems wait in memory, at most
// about spool_limit bytes of them, until the record count is known (see
// check.cpp). When the system refuses to read the file, nothing is written
// and the outcome says so.
CheckOutcome check_mq_file(FILE *out, RecordWalk *walk, const char *name, bool json,
                           size_t spool_limit = CHECK_SPOOL_BYTES);

#endif

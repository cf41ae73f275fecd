// The --json forms, written with nlohmann's JSON library: the header and the
// --stats figures as one document, and the --check problems as a list
// written problem by problem, so that any number of them streams.
//
// A header string is a JSON string when its bytes are valid UTF-8, and
// otherwise an object {"hex": its bytes in hexadecimal, "escaped": the text
// as the header dump shows it}. Float values are the shortest decimal that
// reads back as the same float32, null when not finite; values 1, 8 and 9
// are hexadecimal text, as in the header dump.
#ifndef TRACKWELD_MQDUMP_JSON_OUT_H
#define TRACKWELD_MQDUMP_JSON_OUT_H

#include <cstdio>
#include <string>

#include "mqdump/stats.h"
#include "mqfile/mq_reader.h"

// The document of --json: the file name, the header and, unless stats is
// null, the statistics and how the records end (records_end: "clean" or
// the line saying where they stop).
void print_json_summary(FILE *out, const char *name, const MqReader *reader, const MqStats *stats,
                        const std::string &records_end);

// --check --json: the opening up to the list of problems, one problem
// (record and 1-based peak, -1 for none: null), and the verdict that closes
// the document.
void print_json_check_start(FILE *out, const char *name);
void print_json_problem(FILE *out, bool first, long record, long peak, const char *text);
void print_json_check_end(FILE *out, long problems, long records, long peaks);

#endif

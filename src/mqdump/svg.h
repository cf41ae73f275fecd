// The --svg picture of the tracks: time across, frequency up, every link a
// stroke that grows darker and wider with amplitude.
#ifndef TRACKWELD_MQDUMP_SVG_H
#define TRACKWELD_MQDUMP_SVG_H

#include <cstdio>

#include "mqdump/mq_reader.h"
#include "mqdump/options.h"

// Writes the SVG document for the records inside the range of options; the
// title names the file as name.
void write_svg(FILE *out, const MqFile *file, const DumpOptions *options, const char *name);

#endif

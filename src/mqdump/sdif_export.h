// The --sdif form: the MQ file's tracks written back as an SDIF file of
// 1TRC frames, in the layout the converter reads.
#ifndef TRACKWELD_MQDUMP_SDIF_EXPORT_H
#define TRACKWELD_MQDUMP_SDIF_EXPORT_H

#include <cstdio>

#include "mqdump/record_walk.h"

// True when the header's frame_period can time the frames: finite and not
// negative.
bool can_time_frames(const AnalysisHeader *header);

// Writes the SDIF file header, then for each record k of walk one 1TRC frame
// at k * frame_period of stream 0 holding one row per peak of nonzero
// amplitude, in the record's order: index (its track number, as --csv
// numbers it), frequency, amplitude, phase. A matrix holds the rows while
// their frequencies rise strictly; a row that does not rise begins the next
// one. 0 on success, -1 on a failed write.
int export_sdif(FILE *out, RecordWalk *walk);

#endif

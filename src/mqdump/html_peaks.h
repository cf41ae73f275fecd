// Every peak of the records an --html page shows, when they are few enough
// for it to hold them all: per record its peak count, per peak its
// amplitude, frequency, phase, link and track number, each as one array.
#ifndef TRACKWELD_MQDUMP_HTML_PEAKS_H
#define TRACKWELD_MQDUMP_HTML_PEAKS_H

#include "mqdump/html_bytes.h"
#include "mqdump/record_walk.h"
#include "mqdump/tracks.h"

struct PagePeaks {
    PageBytes counts;   // uint16 per record
    PageBytes amp, freq, phase;   // float32 per peak
    PageBytes link;     // int16 per peak, as in the file
    PageBytes track;    // int32 per peak, as --csv numbers them
};

// Adds the walk's current record, whose peaks tracks has just numbered.
void add_record_peaks(PagePeaks *peaks, const RecordWalk *walk, const TrackNumbers *tracks);

#endif

// Tracks: the chains of links through the frame records, numbered from 1 in
// the order of their first peak, record by record as the walk goes.
#ifndef TRACKWELD_MQDUMP_TRACKS_H
#define TRACKWELD_MQDUMP_TRACKS_H

#include <vector>

#include "mqdump/record_walk.h"

struct TrackNumbers {
    std::vector<long> id;            // track of each peak of the current record
    std::vector<long> length;        // records its track spans up to that peak
    std::vector<long> next_id;       // tracks carried into the next record, 0 where none
    std::vector<long> next_length;
    long count = 0;                  // tracks numbered so far
    long shortest = 0, longest = 0;  // lengths of the tracks that have ended
};

// Numbers the peaks of the walk's current record; call once for every
// record, in order. A peak that no link reaches starts a track; a link
// carries its track on to a peak not yet given one (a second link into the
// same peak is not followed, and its track ends there).
void number_record(TrackNumbers *tracks, const RecordWalk *walk);

#endif

// Tracks: the chains of links through the frame records, numbered from 1 in
// the order of their first peak.
#ifndef TRACKWELD_MQDUMP_TRACKS_H
#define TRACKWELD_MQDUMP_TRACKS_H

#include <vector>

#include "mqdump/mq_reader.h"

struct TrackMap {
    std::vector<std::vector<long>> track;   // track of each peak, by record and position
    std::vector<long> length;                // peaks of track n at n - 1
};

// 0-based position in record k + 1 of the peak that peak i of record k links
// to, or -1 when its link is 0 or leads outside the next record.
long linked_position(const std::vector<MqRecord> &records, size_t k, size_t i);

// A peak that no link reaches starts a track; a link carries its track on to
// a peak not yet given one (a second link into the same peak is not followed).
void number_tracks(const std::vector<MqRecord> &records, TrackMap *map);

#endif

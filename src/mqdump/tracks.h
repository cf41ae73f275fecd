// Tracks: the chains of links through the frame records. Following the
// links is done here once for every form: which peak of a record a link of
// the record before is followed into (the first link into a peak; a second
// link into the same peak is not followed, and its track ends there). On
// top of it, the tracks are numbered from 1 in the order of their first
// peak, record by record as the walk goes.
#ifndef TRACKWELD_MQDUMP_TRACKS_H
#define TRACKWELD_MQDUMP_TRACKS_H

#include <cstdint>
#include <vector>

#include "mqdump/options.h"
#include "mqdump/record_walk.h"

// Who reaches whom around the walk's current record.
struct LinkFollow {
    // For each peak of the current record: the 1-based position in the
    // record before of the peak whose link is followed into it, 0 for none.
    std::vector<uint32_t> reached_by;
    // The same for each peak of the next record, from the current record's
    // links.
    std::vector<uint32_t> next_reached_by;
    long next_count = 0;   // peaks in the next record, 0 when there is none
};

// Begins following the links of the walk's current record; call once for
// every record, in order, after walk_record, then follow_link for each of
// its peaks in order.
void begin_following(LinkFollow *follow, const RecordWalk *walk);

// The same for a current record of count peaks and a next one of
// next_count (0 when there is none), for a reader of its own.
void begin_following_counts(LinkFollow *follow, size_t count, long next_count);

// The 0-based position in the next record that link, the link of peak i of
// the current record, is followed to, or -1: the link is 0, leads outside
// the next record, or into a peak that an earlier peak's link reaches
// (whose position next_reached_by then holds). Peaks are taken in order,
// from 0; next_reached_by and next_count are the LinkFollow's, passed as
// they are so that a loop over the peaks keeps them in registers.
inline long follow_link(uint32_t *next_reached_by, long next_count, size_t i, long link)
{
    if (link <= 0 || link > next_count)
        return -1;
    uint32_t &by = next_reached_by[link - 1];
    if (by != 0)
        return -1;
    by = static_cast<uint32_t>(i + 1);
    return link - 1;
}

struct TrackNumbers {
    std::vector<long> id;            // track of each peak of the current record
    std::vector<long> length;        // records its track spans up to that peak
    std::vector<long> next_id;       // tracks carried into the next record, where a followed link reaches
    std::vector<long> next_length;
    long count = 0;                  // tracks numbered so far
    long shortest = 0, longest = 0;  // lengths of the tracks that have ended
    LinkFollow links;                // the links followed around the current record
};

// Numbers the peaks of the walk's current record; call once for every
// record, in order. A peak that no followed link reaches starts a track; a
// followed link carries its track on, and a peak whose link is not
// followed ends its track.
void number_record(TrackNumbers *tracks, const RecordWalk *walk);

// Steps to the next record inside the range of options, numbering every
// record from the file's start on the way, so that the tracks of a range are
// numbered as those of the whole file; false after the range's last record.
bool walk_numbered_in_range(RecordWalk *walk, const DumpOptions *options, TrackNumbers *tracks);

#endif

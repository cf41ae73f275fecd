// Numbering the tracks in one pass over the records: every link leads one
// record on, so a peak's track is known before its record is visited, and a
// track ends at the first peak that does not pass it on.
#include "mqdump/tracks.h"

static void track_ended(TrackNumbers *tracks, long length)
{
    bool first = tracks->shortest == 0;
    tracks->shortest = first || length < tracks->shortest ? length : tracks->shortest;
    tracks->longest = first || length > tracks->longest ? length : tracks->longest;
}

void number_record(TrackNumbers *tracks, const RecordWalk *walk)
{
    size_t n = walk->current.size();
    tracks->id.swap(tracks->next_id);
    tracks->length.swap(tracks->next_length);
    tracks->id.resize(n, 0);   // record 0: nothing reaches it
    tracks->length.resize(n, 0);
    size_t following = walk->has_next ? walk->next.size() : 0;
    tracks->next_id.assign(following, 0);
    tracks->next_length.assign(following, 0);
    for (size_t i = 0; i < n; i++) {
        if (tracks->id[i] == 0) {
            tracks->id[i] = ++tracks->count;
            tracks->length[i] = 1;
        }
        long next = linked_position(walk, i);
        if (next >= 0 && tracks->next_id[static_cast<size_t>(next)] == 0) {
            tracks->next_id[static_cast<size_t>(next)] = tracks->id[i];
            tracks->next_length[static_cast<size_t>(next)] = tracks->length[i] + 1;
        } else {
            track_ended(tracks, tracks->length[i]);
        }
    }
}

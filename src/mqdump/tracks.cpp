// Following links and numbering the tracks in one pass over the records:
// every link leads one record on, so a peak's track is known before its
// record is visited, and a track ends at the first peak that does not pass
// it on.
#include "mqdump/tracks.h"

#include <cstring>

// v holds n zeros; memset, where assign would store one value at a time.
template <typename T>
static void zero_fill(std::vector<T> *v, size_t n)
{
    v->resize(n);
    if (n > 0)
        std::memset(v->data(), 0, n * sizeof(T));
}

void begin_following_counts(LinkFollow *follow, size_t count, long next_count)
{
    follow->reached_by.swap(follow->next_reached_by);
    follow->reached_by.resize(count, 0);   // record 0: nothing reaches it
    follow->next_count = next_count;
    zero_fill(&follow->next_reached_by, static_cast<size_t>(next_count));
}

void begin_following(LinkFollow *follow, const RecordWalk *walk)
{
    begin_following_counts(follow, walk->current.size(), walk->has_next ? static_cast<long>(walk->next.size()) : 0);
}

static void track_ended(TrackNumbers *tracks, long length)
{
    bool first = tracks->shortest == 0;
    tracks->shortest = first || length < tracks->shortest ? length : tracks->shortest;
    tracks->longest = first || length > tracks->longest ? length : tracks->longest;
}

void number_record(TrackNumbers *tracks, const RecordWalk *walk)
{
    LinkFollow *links = &tracks->links;
    begin_following(links, walk);
    size_t n = walk->current.size();
    tracks->id.swap(tracks->next_id);
    tracks->length.swap(tracks->next_length);
    tracks->id.resize(n, 0);   // record 0: nothing reaches it
    tracks->length.resize(n, 0);
    // Only the positions a followed link reaches are read from next_id and
    // next_length; the others start tracks and are set then.
    size_t following = static_cast<size_t>(links->next_count);
    tracks->next_id.resize(following);
    tracks->next_length.resize(following);
    const MqPeak *peaks = walk->current.data();
    long *id = tracks->id.data(), *length = tracks->length.data();
    long *next_id = tracks->next_id.data(), *next_length = tracks->next_length.data();
    uint32_t *reached = links->next_reached_by.data();
    const uint32_t *reached_by = links->reached_by.data();
    const long next_count = links->next_count;
    long count = tracks->count;
    for (size_t i = 0; i < n; i++) {
        if (reached_by[i] == 0) {
            id[i] = ++count;
            length[i] = 1;
        }
        long next = follow_link(reached, next_count, i, peaks[i].link);
        if (next >= 0) {
            next_id[next] = id[i];
            next_length[next] = length[i] + 1;
        } else {
            track_ended(tracks, length[i]);
        }
    }
    tracks->count = count;
}

bool walk_numbered_in_range(RecordWalk *walk, const DumpOptions *options, TrackNumbers *tracks)
{
    while (walk_record(walk)) {
        if (options->last >= 0 && walk->k > options->last)
            return false;
        number_record(tracks, walk);
        if (record_in_range(options, walk->k))
            return true;
    }
    return false;
}

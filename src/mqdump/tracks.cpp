// Numbering the tracks in one pass over the records: every link leads one
// record on, so a peak's track is known before its record is visited.
#include "mqdump/tracks.h"

long linked_position(const std::vector<MqRecord> &records, size_t k, size_t i)
{
    long link = records[k][i].link;
    if (link <= 0 || k + 1 >= records.size() || static_cast<size_t>(link) > records[k + 1].size())
        return -1;
    return link - 1;
}

void number_tracks(const std::vector<MqRecord> &records, TrackMap *map)
{
    map->track.assign(records.size(), {});
    map->length.clear();
    for (size_t k = 0; k < records.size(); k++)
        map->track[k].assign(records[k].size(), 0);
    for (size_t k = 0; k < records.size(); k++) {
        for (size_t i = 0; i < records[k].size(); i++) {
            long &id = map->track[k][i];
            if (id == 0) {
                map->length.push_back(0);
                id = static_cast<long>(map->length.size());
            }
            map->length[static_cast<size_t>(id - 1)]++;
            long next = linked_position(records, k, i);
            if (next >= 0 && map->track[k + 1][static_cast<size_t>(next)] == 0)
                map->track[k + 1][static_cast<size_t>(next)] = id;
        }
    }
}

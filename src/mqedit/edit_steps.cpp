// Track lists: parsing "3,5-9,12" into sorted, merged ranges, and looking
// a track up in them by bisection.
#include "mqedit/edit_steps.h"

#include <algorithm>
#include <cstring>

#include "command_line/option_words.h"

// Turns the text of a track list into parallel arrays of range starts and ends, and tests track
// numbers against them. Parsing checks each item and passes it to the merge, which keeps the
// ranges ascending and disjoint; the lookup relies on that order. A separate switch gives each
// step kind its option name.
void merge_track_list(TrackList *list, long from, long to)
{
    std::vector<std::pair<long, long>> ranges;
    for (size_t i = 0; i < list->from.size(); i++)
        ranges.push_back({list->from[i], list->to[i]});
    ranges.push_back({from, to});
    std::sort(ranges.begin(), ranges.end());
    list->from.clear();
    list->to.clear();
    for (const auto &r : ranges) {
        // The + 1 joins ranges that merely touch: 3-5 and 6-9 become 3-9.
        if (!list->to.empty() && r.first <= list->to.back() + 1) {
            // The larger end is kept because a range may lie inside the one before: 1-10 then 2-3
            // stays 1-10.
            list->to.back() = std::max(list->to.back(), r.second);
        } else {
            list->from.push_back(r.first);
            list->to.push_back(r.second);
        }
    }
}

static int parse_track_number(const char *text, size_t length, long *value)
{
    return parse_digits(text, length, value) == 0 && *value >= 1 ? 0 : -1;
}

int parse_track_list(const char *text, TrackList *list)
{
    // Filled apart from *list, so a refused item leaves the caller's list as it was.
    TrackList result;
    const char *at = text;
    for (;;) {
        const char *end = std::strchr(at, ',');
        size_t length = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
        // The search stops at the item's end; in "3,5-9" the dash is not taken for part of "3".
        const char *dash = static_cast<const char *>(std::memchr(at, '-', length));
        long from = 0, to = 0;
        if (dash == nullptr) {
            if (parse_track_number(at, length, &from) != 0)
                return -1;
            to = from;
        } else if (parse_track_number(at, static_cast<size_t>(dash - at), &from) != 0 ||
                   parse_track_number(dash + 1, length - static_cast<size_t>(dash - at) - 1, &to) != 0 ||
                   to < from) {
            return -1;
        }
        merge_track_list(&result, from, to);
        if (end == nullptr)
            break;
        at = end + 1;
    }
    *list = result;
    return 0;
}

bool in_track_list(const TrackList &list, long track)
{
    auto it = std::upper_bound(list.from.begin(), list.from.end(), track);
    if (it == list.from.begin())
        return false;
    // The last range starting at or before track is the sole candidate. With 3, 5-9 and 12, track
    // 7 gives index 1 and passes; 10 gives the same index but exceeds 9.
    size_t i = static_cast<size_t>(it - list.from.begin()) - 1;
    return track <= list.to[i];
}

const char *step_option_name(StepKind kind)
{
    switch (kind) {
    case STEP_FRAMES: return "--frames";
    case STEP_MIN_LENGTH: return "--min-length";
    case STEP_MIN_LEVEL: return "--min-level";
    case STEP_BAND: return "--band";
    case STEP_TRACKS: return "--tracks";
    case STEP_DROP_TRACKS: return "--drop-tracks";
    case STEP_TRANSPOSE: return "--transpose";
    case STEP_SHIFT: return "--shift";
    case STEP_GAIN: return "--gain";
    case STEP_STRETCH: return "--stretch";
    }
    return "";
}

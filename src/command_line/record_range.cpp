// Parsing FIRST:LAST record ranges and testing records against them.
#include "command_line/record_range.h"

#include <cstddef>
#include <cstring>


// Reads the two ends of a range into locals and stores them only once both are valid, so a failure
// leaves the caller's numbers alone. An end left out keeps its default: "5:" gives 5 and -1, ":"
// gives 0 and -1.
int parse_record_range(const char *text, long *first, long *last)
{
    const char *colon = std::strchr(text, ':');
    if (colon == nullptr)
        return -1;
    size_t first_length = static_cast<size_t>(colon - text);
    size_t last_length = std::strlen(colon + 1);
    long from = 0, to = -1;
    if (first_length > 0 && parse_digits(text, first_length, &from) != 0)
        return -1;
    // A second colon fails here, since parse_digits refuses the "2:3" of "1:2:3".
    if (last_length > 0 && parse_digits(colon + 1, last_length, &to) != 0)
        return -1;
    // parse_digits takes no sign, so -1 can only mean an omitted LAST.
    if (to >= 0 && from > to)
        return -1;
    *first = from;
    *last = to;
    return 0;
}

int read_frames_value(const char *range, const char *tool, FILE *err, long *first, long *last)
{
    if (parse_record_range(range, first, last) != 0)
        return usage_error(err, tool, "invalid record range for --frames: ", range);
    return 0;
}

const char *take_frames_option(WordWalk *walk, const char *tool, FILE *err, long *first, long *last)
{
    const char *range = option_value(walk, "--frames");
    if (range == nullptr) {
        usage_error(err, tool, FRAMES_NEEDS, "");
        return nullptr;
    }
    return read_frames_value(range, tool, err, first, last) == 0 ? range : nullptr;
}

bool in_record_range(long first, long last, long k)
{
    return k >= first && (last < 0 || k <= last);
}

// Calendar text in English whatever the locale, with a zero-padded day.
#include "driver/calendar_text.h"

#include <cstdio>
#include <cstring>

#include "command_line/option_words.h"

// Builds the 25-character line kept as header string 10 from fixed name tables, and reads a build
// time from its decimal text; both functions report failure as -1.
static const char *const day_names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
static const char *const month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int format_calendar_text(const std::tm *fields, char out[CALENDAR_TEXT_SIZE])
{
    long year = 1900L + fields->tm_year;
    // Weekday and month index the tables, so they are checked first; a year of at most four digits
    // keeps the text within its 26 bytes.
    if (year < 0 || year > 9999 || fields->tm_wday < 0 || fields->tm_wday > 6 || fields->tm_mon < 0 ||
        fields->tm_mon > 11)
        return -1;
    std::snprintf(out, CALENDAR_TEXT_SIZE, "%s %s %02d %02d:%02d:%02d %04ld\n", day_names[fields->tm_wday],
                  month_names[fields->tm_mon], fields->tm_mday, fields->tm_hour, fields->tm_min, fields->tm_sec,
                  year);
    return 0;
}

int parse_source_date_epoch(const char *text, std::time_t *seconds)
{
    long value = 0;
    // On failure *seconds keeps its old value.
    if (parse_digits(text, std::strlen(text), &value) != 0)
        return -1;
    *seconds = static_cast<std::time_t>(value);
    return 0;
}

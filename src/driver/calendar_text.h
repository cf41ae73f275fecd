// The fixed-form calendar text of header string 10, and the reproducible
// build time taken from SOURCE_DATE_EPOCH.
#ifndef TRACKWELD_DRIVER_CALENDAR_TEXT_H
#define TRACKWELD_DRIVER_CALENDAR_TEXT_H

#include <ctime>

// "Www Mmm DD hh:mm:ss yyyy\n" and its NUL.
constexpr int CALENDAR_TEXT_SIZE = 26;

// Writes the text of the broken-down time fields into out; 0 on success,
// -1 when the fields do not fit the form (a year outside 0 to 9999).
int format_calendar_text(const std::tm *fields, char out[CALENDAR_TEXT_SIZE]);

// Parses a SOURCE_DATE_EPOCH value: 1 to 18 decimal digits, nothing else.
// Returns 0 and the seconds in *seconds, or -1.
int parse_source_date_epoch(const char *text, std::time_t *seconds);

#endif

// Shortest round-trip number text through std::to_chars.
#include "mqdump/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

// Formats a float32 with std::to_chars, which adds no terminator, so one byte of the buffer is
// held back for it.
const char *float_text(float value, char *text)
{
    if (std::isnan(value)) {
        std::strcpy(text, "nan");
        return text;
    }
    std::to_chars_result result = std::to_chars(text, text + NUMBER_TEXT_SIZE - 1, value);
    *result.ptr = '\0';
    return text;
}

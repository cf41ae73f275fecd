// The command-line words shared by the tools; each tool's own options and
// messages stay in its options file.
#include "toolkit/option_words.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Matches command-line words and reads their values: is_option recognises a word, option_value
// then fetches its value, and the parsers write their result only on success.
int usage_error(FILE *err, const char *tool, const char *message, const char *detail)
{
    std::fprintf(err, "%s: %s%s\nTry '%s --help' for more information.\n", tool, message, detail, tool);
    return -1;
}

bool is_option(const char *arg, const char *name)
{
    size_t n = std::strlen(name);
    return std::strncmp(arg, name, n) == 0 && (arg[n] == '\0' || arg[n] == '=');
}

// Call only after is_option has matched, otherwise arg[n] may lie past the end. *i advances only
// when the value is the next word.
const char *option_value(int argc, char **argv, int *i, const char *name)
{
    const char *arg = argv[*i];
    size_t n = std::strlen(name);
    if (arg[n] == '=')
        return arg + n + 1;
    if (*i + 1 >= argc)
        return nullptr;
    *i += 1;
    return argv[*i];
}

int parse_digits(const char *text, size_t length, long *value)
{
    // Eighteen digits stay below 10^18, so n cannot overflow a 64-bit long.
    if (length == 0 || length > 18)
        return -1;
    long n = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        n = n * 10 + (text[i] - '0');
    }
    *value = n;
    return 0;
}

int parse_finite_number(const char *text, double *value)
{
    if (text[0] == '\0')
        return -1;
    char *end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    // strtod takes "inf" and "nan" without error, so isfinite turns them away; "5x" stops at the x
    // and fails.
    if (*end != '\0' || errno != 0 || !std::isfinite(v))
        return -1;
    *value = v;
    return 0;
}

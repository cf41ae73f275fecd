// The command-line words shared by the tools; each tool's own options and
// messages stay in its options file.
#include "command_line/option_words.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

// Splits a command line into options and operands and checks the numbers given as values. A tool
// calls next_option on one WordWalk until WORD_END; only then is the operand count complete for
// take_input_and_output. Between calls, take_option_form or option_value deals with the word just
// given and may move the walk past its value. The constant -1 returned here lets a caller report
// and fail in one statement, whereas option_value and the number parsers print nothing.
int usage_error(FILE *err, const char *tool, const char *message, const char *detail)
{
    std::fprintf(err, "%s: %s%s\nTry '%s --help' for more information.\n", tool, message, detail, tool);
    return -1;
}

bool help_or_version(WordKind kind, bool *help, bool *version)
{
    if (kind == WORD_HELP)
        *help = true;
    else if (kind == WORD_VERSION)
        *version = true;
    return kind == WORD_HELP || kind == WORD_VERSION;
}

int take_input_and_output(const WordWalk *walk, const char *tool, const char *input_kind, const char *output_kind,
                          const char **input, const char **output, FILE *err)
{
    std::string message;
    if (walk->operand_count == 0)
        message = "no " + std::string(input_kind) + " given";
    else if (walk->operand_count == 1)
        message = "no output " + std::string(output_kind) + " given";
    else if (walk->operand_count > 2)
        message = "only one " + std::string(input_kind) + " and one output file may be given";
    if (!message.empty())
        return usage_error(err, tool, message.c_str(), "");
    *input = walk->operands[0];
    *output = walk->operands[1];
    return 0;
}

bool is_option(const char *arg, const char *name)
{
    size_t n = std::strlen(name);
    // The name must be followed by the end or "=", so "--rated" is not taken for "--rate".
    return std::strncmp(arg, name, n) == 0 && (arg[n] == '\0' || arg[n] == '=');
}

WordKind next_option(WordWalk *walk, const char **option)
{
    for (;;) {
        // Stepping before reading skips the program's name at index 0.
        if (++walk->at >= walk->argc)
            return WORD_END;
        const char *arg = walk->argv[walk->at];
        if (walk->options_done || arg[0] != '-' || arg[1] == '\0') {
            // Operands past the second are counted but not stored, which is enough to report that
            // there are too many.
            if (walk->operand_count < 2)
                walk->operands[walk->operand_count] = arg;
            walk->operand_count++;
            continue;
        }
        *option = arg;
        if (std::strcmp(arg, "--") == 0) {
            walk->options_done = true;
            continue;
        }
        if (std::strcmp(arg, "--help") == 0)
            return WORD_HELP;
        if (std::strcmp(arg, "--version") == 0)
            return WORD_VERSION;
        return WORD_OPTION;
    }
}

const char *option_value(WordWalk *walk, const char *name)
{
    const char *arg = walk->argv[walk->at];
    // The word must already have matched name, or arg[n] could lie past its end. "--rate=" gives
    // an empty string, not null.
    size_t n = std::strlen(name);
    if (arg[n] == '=')
        return arg + n + 1;
    if (walk->at + 1 >= walk->argc)
        return nullptr;
    // Without this step next_option would meet the value again as a word of its own.
    walk->at += 1;
    return walk->argv[walk->at];
}

int take_option_form(WordWalk *walk, const char *arg, const OptionForm *forms, size_t count, const char *tool,
                     const char **value, FILE *err)
{
    for (size_t i = 0; i < count; i++) {
        const OptionForm &form = forms[i];
        if (form.needs == nullptr) {
            // An option without a value must match whole, so "--name=x" ends as an unknown option.
            if (std::strcmp(arg, form.name) != 0)
                continue;
            *value = nullptr;
            return form.id;
        }
        if (!is_option(arg, form.name))
            continue;
        *value = option_value(walk, form.name);
        if (*value == nullptr || (form.names_file && (*value)[0] == '\0'))
            return usage_error(err, tool, form.needs, "");
        return form.id;
    }
    return usage_error(err, tool, "unknown option ", arg);
}

int parse_digits(const char *text, size_t length, long *value)
{
    if (length == 0 || length > 18)
        return -1;
    long n = 0;
    for (size_t i = 0; i < length; i++) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        // "120" builds up as 1, 12, 120.
        n = n * 10 + (text[i] - '0');
    }
    *value = n;
    return 0;
}

int parse_finite_number(const char *text, double *value)
{
    // strtod would pass over leading white space; a number given here is
    // the whole word.
    if (text[0] == '\0' || std::isspace(static_cast<unsigned char>(text[0])))
        return -1;
    char *end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old error would reject a good
    // number.
    errno = 0;
    double v = std::strtod(text, &end);
    // *end refuses trailing text as in "5x", and isfinite refuses "inf" and "nan", which strtod
    // accepts.
    if (*end != '\0' || errno != 0 || !std::isfinite(v))
        return -1;
    *value = v;
    return 0;
}

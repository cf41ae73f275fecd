// Parsing the mqhead command line: long options from a table of them, in
// any order before "--", and exactly one output file. A later --string for
// the same N replaces an earlier one.
#include "mqhead/head_options.h"

#include <cstring>
#include <iterator>

#include "command_line/option_words.h"

// Turns the command line into a HeadOptions record in one pass. parse_head_options draws words
// from the walk, take_option_form matches each option against HEAD_OPTIONS and hands over its
// value, and read_head_option stores that value or passes it to the parser for its kind. The
// record keeps pointers and copies no text, so the words must outlive it. The first error ends the
// parsing and leaves the record partly filled, so it is of use only after a result of 0. The
// length of a --string text is not checked here.
void print_head_usage(FILE *stream)
{
    std::fputs("usage: mqhead [--from FILE] [--string N=TEXT]... [--value9 HEX] OUT.head\n"
               "\n"
               "Writes a head file for trackweld: header strings 1 to 10, then values 1 to 10.\n"
               "\n"
               "  --from FILE      start from the header of a head file or an MQ file (its\n"
               "                   strings and value 9); otherwise every string is empty and\n"
               "                   every value zero\n"
               "  --string N=TEXT  set string N (1 to 9) to TEXT, at most 79 bytes; string 10\n"
               "                   is always replaced by the conversion's start time\n"
               "  --value9 HEX     set value 9, passed unchanged into the MQ file, to 1 to 8\n"
               "                   hexadecimal digits (an optional 0x before them)\n"
               "  --help           show this text\n"
               "  --version        show the version\n"
               "\n"
               "Exit status: 0 when OUT.head was written, 2 otherwise; nothing is written\n"
               "then. See mqhead(1) and mq(5).\n",
               stream);
}

// The digit's value from 0 to 15 in either case, or -1 for any other character, so that 0 stays a
// digit.
static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// 1 to 8 hexadecimal digits, with or without a leading 0x.
static int parse_hex32(const char *text, uint32_t *value)
{
    // A bare 0x leaves no digits and is refused by the length check that follows.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    size_t length = std::strlen(text);
    // Eight digits of four bits fill the 32 bits exactly, so the shifts below lose nothing.
    // Leading zeros count too: 000000001 is refused.
    if (length == 0 || length > 8)
        return -1;
    // Built apart from *value, so that a bad digit leaves the caller's number as it was.
    uint32_t v = 0;
    for (size_t i = 0; i < length; i++) {
        int d = hex_digit(text[i]);
        if (d < 0)
            return -1;
        // For 1f, v is 1 after the first digit, then 1 * 16 + 15 = 31.
        v = v << 4 | static_cast<uint32_t>(d);
    }
    *value = v;
    return 0;
}

// N=TEXT with N from 1 to SETTABLE_STRINGS; string 10 is refused with the
// reason, since every conversion replaces it.
static int parse_string_setting(const char *setting, HeadOptions *options, FILE *err)
{
    // The first equals sign divides the setting, so 1=a=b sets string 1 to a=b.
    const char *equals = std::strchr(setting, '=');
    if (equals == nullptr)
        return usage_error(err, "mqhead", "option --string needs N=TEXT, for example --string 1=tone.wav; got ",
                           setting);
    size_t digits = static_cast<size_t>(equals - setting);
    long n = 0;
    // The length is tested first, so a long run of digits is refused without being converted.
    bool numeric = digits <= 3 && parse_digits(setting, digits, &n) == 0;
    if (numeric && n == 10)
        return usage_error(err, "mqhead",
                           "string 10 cannot be set: every conversion replaces it with the run's start time", "");
    if (!numeric || n < 1 || n > SETTABLE_STRINGS)
        return usage_error(err, "mqhead", "--string N=TEXT takes N from 1 to 9; got ", setting);
    // N counts from 1 and the array from 0: 3=abc goes to strings[2]. An empty TEXT is stored as a
    // non-null pointer and so still counts as given.
    options->strings[n - 1] = equals + 1;
    return 0;
}

// None is negative, since parse_head_options takes a negative option for a failure.
enum HeadOption { HEAD_FROM, HEAD_STRING, HEAD_VALUE9 };

// mqhead's options, each with the usage error of its missing value.
static const OptionForm HEAD_OPTIONS[] = {
    {"--from", HEAD_FROM, "option --from needs the name of a head file or MQ file", true},
    {"--string", HEAD_STRING, "option --string needs N=TEXT"},
    {"--value9", HEAD_VALUE9, "option --value9 needs 1 to 8 hexadecimal digits"},
};

// The value of the option the table named; 0, or -1 after a usage error.
static int read_head_option(int option, const char *value, HeadOptions *options, FILE *err)
{
    switch (option) {
    case HEAD_FROM:
        options->from = value;
        return 0;
    case HEAD_STRING:
        return parse_string_setting(value, options, err);
    case HEAD_VALUE9:
        if (parse_hex32(value, &options->value9) != 0)
            return usage_error(err, "mqhead", "--value9 takes 1 to 8 hexadecimal digits; got ", value);
        // Zero is a value that can be asked for, so this flag, not value9 itself, tells whether
        // the option was given.
        options->has_value9 = true;
        return 0;
    }
    return -1;
}

int parse_head_options(int argc, char **argv, HeadOptions *options, FILE *err)
{
    WordWalk walk = {argc, argv};
    const char *arg = nullptr;
    for (WordKind kind; (kind = next_option(&walk, &arg)) != WORD_END;) {
        // Ends with success before the operands are counted, so out may still be null; a caller
        // must look at help and version before it uses out.
        if (help_or_version(kind, &options->help, &options->version))
            return 0;
        const char *value = nullptr;
        int option = take_option_form(&walk, arg, HEAD_OPTIONS, std::size(HEAD_OPTIONS), "mqhead", &value, err);
        if (option < 0 || read_head_option(option, value, options, err) != 0)
            return -1;
    }
    // Operands gather in the walk while the options are taken, so their number is final only after
    // the loop.
    if (walk.operand_count == 0)
        return usage_error(err, "mqhead", "no head file to write given", "");
    if (walk.operand_count > 1)
        return usage_error(err, "mqhead", "only one head file to write may be given", "");
    options->out = walk.operands[0];
    return 0;
}

// Parsing the sdiftracks command line: long options from a table of them,
// in any order before "--" (values as "--name VALUE" or "--name=VALUE"),
// then the file names.
#include "sdiftracks/options.h"

#include <cerrno>
#include <cstdlib>
#include <iterator>

#include "command_line/option_words.h"

// Turns the command line's words into a TracksOptions record, and prints the usage text on the
// stream the caller picks. parse_tracks_options walks the options first: the table gives each one
// a number, and read_tracks_option switches on it, handing the value to a small parser that checks
// its range. Only after that walk are the file names counted and stored. A failure ends the parse
// with -1 and leaves the fields set so far as they are, so the record is to be used only after a
// 0.
void print_tracks_usage(FILE *stream)
{
    // The default of 20 Hz is spelled out in this text, apart from DEFAULT_MIN_FREQ, so a change
    // to one has to be made in both.
    std::fputs("usage: sdiftracks [--stream ID] [--hop SECONDS] [--min-freq HZ] [--min-amp DB]\n"
               "                  IN.sdif OUT.sdif\n"
               "       sdiftracks --info IN.sdif\n"
               "\n"
               "Brings the SDIF track files of analysis programs to the layout trackweld\n"
               "reads: 1TRC frames only, one stream, rows in rising frequency.\n"
               "\n"
               "  --stream ID     take the track frames of stream ID (default: the first\n"
               "                  stream that holds track frames)\n"
               "  --hop SECONDS   resample every partial on the grid SECONDS, 2 x SECONDS,\n"
               "                  ... (RBEP files always are; their default hop is the\n"
               "                  median spacing of each partial's breakpoints; a chord\n"
               "                  sequence's is 0.01)\n"
               "  --min-freq HZ   drop the rows below HZ (default 20; 0 keeps every row)\n"
               "  --min-amp DB    drop the rows more than -DB dB below the file's largest\n"
               "                  amplitude (DB at or below 0)\n"
               "  --info          describe IN.sdif and what sdiftracks would do with it\n"
               "  --help          show this text\n"
               "  --version       show the version\n"
               "\n"
               "Track frames are 1TRC, 1HRM and RBEP; 1MRK frames of 1BEG, 1TRC and 1END\n"
               "matrices make a chord sequence; every other frame and matrix is passed\n"
               "over and counted. Frames on a grid with points missing, or starting\n"
               "elsewhere than one step after 0, are put on the grid k x step.\n"
               "\n"
               "Exit status: 0 on success, 2 for a usage error, an input that is not a\n"
               "whole SDIF file or holds no track frames, or an output that cannot be\n"
               "written.\n",
               stream);
}

// A stream ID: a decimal integer of 32 bits, with an optional minus sign.
static int parse_stream_id(const char *text, int32_t *value)
{
    // An empty text has to be caught here: strtoll would give 0 with end on the terminator, which
    // the test below takes for a whole number.
    if (text[0] == '\0')
        return -1;
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would refuse a good number.
    errno = 0;
    long long n = std::strtoll(text, &end, 10);
    // The number is read in 64 bits and then held to 32: 2147483648 converts without error and
    // fails on INT32_MAX. Trailing characters, as in "12x", leave end short of the terminator.
    // strtoll itself accepts a leading space or plus sign, hence the tests of the first character.
    if (*end != '\0' || errno != 0 || n < INT32_MIN || n > INT32_MAX || text[0] == ' ' || text[0] == '+')
        return -1;
    *value = static_cast<int32_t>(n);
    return 0;
}

// A hop: a finite number of seconds above 0.
static int parse_hop(const char *text, double *value)
{
    double v = 0;
    if (parse_finite_number(text, &v) != 0 || !(v > 0.0))
        return -1;
    *value = v;
    return 0;
}

// A number for --min-freq or --min-amp: finite, and within its bounds.
static int parse_floor(const char *text, double lowest, double highest, double *value)
{
    double v = 0;
    // Both bounds are themselves allowed, so 0 passes for either option; value is written only
    // once the number has passed.
    if (parse_finite_number(text, &v) != 0 || v < lowest || v > highest)
        return -1;
    *value = v;
    return 0;
}

// The numbers start at 0 because parse_tracks_options takes a negative one for a failure.
enum TracksOption { TRACKS_INFO, TRACKS_STREAM, TRACKS_HOP, TRACKS_MIN_FREQ, TRACKS_MIN_AMP };

// sdiftracks' options, each that takes a value with the usage error of its
// missing value.
static const OptionForm TRACKS_OPTIONS[] = {
    {"--info", TRACKS_INFO, nullptr},
    {"--stream", TRACKS_STREAM, "option --stream needs a stream ID"},
    {"--hop", TRACKS_HOP, "option --hop needs a number of seconds"},
    {"--min-freq", TRACKS_MIN_FREQ, "option --min-freq needs a frequency in Hz"},
    {"--min-amp", TRACKS_MIN_AMP, "option --min-amp needs a number of dB"},
};

// The option the table named, with its value if it takes one; 0, or -1
// after a usage error.
static int read_tracks_option(int option, const char *value, TracksOptions *options, FILE *err)
{
    switch (option) {
    case TRACKS_INFO:
        options->info = true;
        return 0;
    case TRACKS_STREAM:
        if (parse_stream_id(value, &options->stream_id) != 0)
            return usage_error(err, "sdiftracks", "invalid stream ID for --stream: ", value);
        // Every 32-bit number is a possible ID, 0 included, so only this flag tells a given stream
        // from the default.
        options->stream_given = true;
        return 0;
    case TRACKS_HOP:
        if (parse_hop(value, &options->hop) != 0)
            return usage_error(err, "sdiftracks", "invalid hop for --hop (seconds above 0): ", value);
        options->hop_given = true;
        return 0;
    case TRACKS_MIN_FREQ:
        if (parse_floor(value, 0.0, 1e300, &options->min_freq) != 0)
            return usage_error(err, "sdiftracks", "invalid frequency for --min-freq (Hz, at least 0): ", value);
        options->min_freq_given = true;
        return 0;
    case TRACKS_MIN_AMP:
        // The level is relative to the largest amplitude, so -60 is taken and 6 is refused.
        if (parse_floor(value, -1e300, 0.0, &options->min_amp) != 0)
            return usage_error(err, "sdiftracks", "invalid level for --min-amp (dB, at most 0): ", value);
        options->min_amp_given = true;
        return 0;
    }
    // Reached only by a number without a case above: a new option needs its case as well as its
    // table row, or it fails here with no message.
    return -1;
}

int parse_tracks_options(int argc, char **argv, TracksOptions *options, FILE *err)
{
    WordWalk walk = {argc, argv};
    const char *arg = nullptr;
    for (WordKind kind; (kind = next_option(&walk, &arg)) != WORD_END;) {
        // Help or version ends the parse at once with success, before the file names are checked:
        // in and out are still null then, so the caller has to look at these two flags first.
        if (help_or_version(kind, &options->help, &options->version))
            return 0;
        const char *value = nullptr;
        int option =
            take_option_form(&walk, arg, TRACKS_OPTIONS, std::size(TRACKS_OPTIONS), "sdiftracks", &value, err);
        // The order matters: a negative number is never passed on to read_tracks_option.
        if (option < 0 || read_tracks_option(option, value, options, err) != 0)
            return -1;
    }
    // The count is read after the loop because options and file names may be mixed, so it is
    // complete only once the walk has reached its end.
    const int files = walk.operand_count;
    // With --info a second name is an error, not an output file, and out stays null.
    if (options->info) {
        if (files != 1)
            return usage_error(err, "sdiftracks", files == 0 ? "no SDIF file given" : "--info takes one SDIF file", "");
        options->in = walk.operands[0];
        return 0;
    }
    if (files < 2)
        return usage_error(err, "sdiftracks", files == 0 ? "no SDIF files given" : "no output file given", "");
    if (files > 2)
        return usage_error(err, "sdiftracks", "too many file names", "");
    options->in = walk.operands[0];
    options->out = walk.operands[1];
    return 0;
}

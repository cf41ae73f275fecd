// Parsing the mqanalyze command line: long options from a table of them, in
// any order before "--", "--name VALUE" or "--name=VALUE", then exactly the
// sound file and the SDIF file. Values out of their range are usage errors.
#include "mqanalyze/options.h"

#include <cstring>
#include <iterator>

#include "command_line/option_words.h"

// Turns argv into an AnalyzeOptions record and prints the help text. The parser walks the words
// one at a time: the option table turns a name into an AnalyzeOption number, the switch on that
// number picks the range and the field, and one of two readers converts and checks the text.
// Fields are stored as their words are met, so options not given keep the defaults of the record,
// and a failed parse can leave earlier ones already stored.
void print_analyze_usage(FILE *stream)
{
    // The defaults quoted here are written out by hand; they must be changed together with the
    // initialisers in AnalyzeOptions.
    std::fputs("usage: mqanalyze [--resolution HZ] [--hop SECONDS] [--floor DB] [--relative DB]\n"
               "                 [--max-peaks N] [--min-freq HZ] [--max-freq HZ] [--min-track N]\n"
               "                 [--channel N] [--plain] [--threads N] IN OUT.sdif\n"
               "\n"
               "Analyses a sound file (WAV, AIFF, FLAC, Ogg, ...) into sinusoidal tracks and\n"
               "writes them as SDIF 1TRC frames, one every hop, for trackweld. IN may be -\n"
               "for standard input, or a named pipe.\n"
               "\n"
               "  --resolution HZ   frequency resolution (default: chosen from the sound,\n"
               "                    and said); the window is 4.5 / HZ seconds long\n"
               "  --hop SECONDS     time between frames (default 0.005)\n"
               "  --floor DB        drop peaks below DB dB re amplitude 1 (default -100)\n"
               "  --relative DB     drop peaks more than DB dB below the frame's strongest\n"
               "                    (default 80)\n"
               "  --max-peaks N     at most N peaks a frame, the strongest (default 400)\n"
               "  --min-freq HZ     lowest frequency kept (default 20)\n"
               "  --max-freq HZ     highest frequency kept (default 0.49 x the sample rate)\n"
               "  --min-track N     drop tracks shorter than N frames (default 1: keep all)\n"
               "  --channel N       analyse channel N, from 1 (default: the mean of all)\n"
               "  --plain           plain spectral estimates only: faster, but a changing\n"
               "                    frequency is less well followed\n"
               "  --threads N       analyse with N threads (default: one per processor);\n"
               "                    the output is the same whatever N is\n"
               "  --help            show this text\n"
               "  --version         show the version\n"
               "\n"
               "Exit status: 0 on success, 2 for a usage error, a sound that cannot be read,\n"
               "or an output that cannot be written.\n",
               stream);
}

namespace {

// These numbers link the rows of ANALYZE_OPTIONS to the cases of read_analyze_option. They must
// not be negative, because the parser takes a negative number for a failure; ANALYZE_PLAIN is 0
// and is a valid option.
enum AnalyzeOption {
    ANALYZE_PLAIN, ANALYZE_RESOLUTION, ANALYZE_HOP, ANALYZE_FLOOR, ANALYZE_RELATIVE, ANALYZE_MIN_FREQ, ANALYZE_MAX_FREQ,
    ANALYZE_MAX_PEAKS, ANALYZE_MIN_TRACK, ANALYZE_CHANNEL, ANALYZE_THREADS
};

// mqanalyze's options, each that takes a value with the usage error of its
// missing value.
const OptionForm ANALYZE_OPTIONS[] = {
    {"--plain", ANALYZE_PLAIN, nullptr},
    {"--resolution", ANALYZE_RESOLUTION, "option --resolution needs a frequency in Hz"},
    {"--hop", ANALYZE_HOP, "option --hop needs a time in seconds"},
    {"--floor", ANALYZE_FLOOR, "option --floor needs a level in decibels"},
    {"--relative", ANALYZE_RELATIVE, "option --relative needs a level in decibels"},
    {"--min-freq", ANALYZE_MIN_FREQ, "option --min-freq needs a frequency in Hz"},
    {"--max-freq", ANALYZE_MAX_FREQ, "option --max-freq needs a frequency in Hz"},
    {"--max-peaks", ANALYZE_MAX_PEAKS, "option --max-peaks needs a number of peaks"},
    {"--min-track", ANALYZE_MIN_TRACK, "option --min-track needs a number of frames"},
    {"--channel", ANALYZE_CHANNEL, "option --channel needs a channel number"},
    {"--threads", ANALYZE_THREADS, "option --threads needs a number of threads"},
};

// text as a number from low to high (above low when low_open) into *value;
// 0, or -1 after the usage error "RANGETEXT".
int read_number(const char *text, const char *range, double low, double high, bool low_open, double *value,
                FILE *err)
{
    // Parsed into a local first, so a refused word leaves *value untouched. low_open shuts out the
    // lower bound itself: with low 0, --hop 0 is refused, while --min-freq 0 passes.
    double v = 0;
    if (parse_finite_number(text, &v) != 0 || v < low || (low_open && v == low) || v > high)
        return usage_error(err, "mqanalyze", range, text);
    *value = v;
    return 0;
}

// text as a whole number from low to high into *value; 0, or -1 after the
// usage error "RANGETEXT".
int read_count(const char *text, const char *range, long low, long high, long *value, FILE *err)
{
    // Both bounds are inclusive: for --max-peaks 7000 is taken and 7001 is a usage error. The
    // field is written only after both tests pass.
    long v = 0;
    if (parse_digits(text, std::strlen(text), &v) != 0 || v < low || v > high)
        return usage_error(err, "mqanalyze", range, text);
    *value = v;
    return 0;
}

// The option the table named, with its value if it takes one; 0, or -1
// after a usage error.
int read_analyze_option(int option, const char *value, AnalyzeOptions *options, FILE *err)
{
    // Each range stands twice, in the message and in the limits passed beside it, so a changed
    // limit, MQANALYZE_MAX_PEAKS and MQANALYZE_MAX_THREADS included, needs its message changed
    // too.
    switch (option) {
    case ANALYZE_PLAIN:
        options->plain = true;
        return 0;
    // The flag tells an explicit --resolution 60 from the default 60, which the number alone could
    // not.
    case ANALYZE_RESOLUTION:
        options->resolution_given = true;
        return read_number(value, "invalid frequency for --resolution (Hz, 1 to 10000): ", 1, 10000, false,
                           &options->resolution, err);
    case ANALYZE_HOP:
        return read_number(value, "invalid time for --hop (seconds, above 0, at most 10): ", 0, 10, true,
                           &options->hop, err);
    case ANALYZE_FLOOR:
        return read_number(value, "invalid level for --floor (dB, -400 to 100): ", -400, 100, false,
                           &options->floor_db, err);
    // A distance below the strongest peak, so it is given as a positive number, unlike the
    // absolute level of --floor.
    case ANALYZE_RELATIVE:
        return read_number(value, "invalid level for --relative (dB, 0 to 400): ", 0, 400, false,
                           &options->relative_db, err);
    case ANALYZE_MIN_FREQ:
        return read_number(value, "invalid frequency for --min-freq (Hz, 0 to 1000000): ", 0, 1000000, false,
                           &options->min_freq, err);
    // 0 is refused here because in the record it stands for 0.49 x the sample rate.
    case ANALYZE_MAX_FREQ:
        return read_number(value, "invalid frequency for --max-freq (Hz, above 0, at most 1000000): ", 0, 1000000,
                           true, &options->max_freq, err);
    case ANALYZE_MAX_PEAKS:
        return read_count(value, "invalid number for --max-peaks (1 to 7000): ", 1, MQANALYZE_MAX_PEAKS,
                          &options->max_peaks, err);
    case ANALYZE_MIN_TRACK:
        return read_count(value, "invalid number for --min-track (1 to 100000): ", 1, 100000, &options->min_track,
                          err);
    // Counted from 1, since 0 in the record means the mean of all channels. The upper limit does
    // not depend on the sound file, which is not opened here.
    case ANALYZE_CHANNEL:
        return read_count(value, "invalid channel for --channel (1 or more): ", 1, 1000000, &options->channel, err);
    case ANALYZE_THREADS:
        return read_count(value, "invalid number for --threads (1 to 1024): ", 1, MQANALYZE_MAX_THREADS,
                          &options->threads, err);
    }
    // Every enumerator has a case that returns, so only a number outside the enum gets here.
    return -1;
}

} // namespace

// Expects a record still holding its defaults. Options are applied in the order given, so a
// repeated one keeps its last value: --hop 0.01 --hop 0.02 leaves 0.02.
int parse_analyze_options(int argc, char **argv, AnalyzeOptions *options, FILE *err)
{
    WordWalk walk = {argc, argv};
    const char *arg = nullptr;
    for (WordKind kind; (kind = next_option(&walk, &arg)) != WORD_END;) {
        // Success at once, before the two files are asked for: input and output may still be null,
        // so the caller must look at help and version first.
        if (help_or_version(kind, &options->help, &options->version))
            return 0;
        const char *value = nullptr;
        int option =
            take_option_form(&walk, arg, ANALYZE_OPTIONS, std::size(ANALYZE_OPTIONS), "mqanalyze", &value, err);
        // The sign is tested first, so a failed lookup never reaches the switch.
        if (option < 0 || read_analyze_option(option, value, options, err) != 0)
            return -1;
    }
    // Uses the same walk as the loop, so it must come after the options have been consumed.
    if (take_input_and_output(&walk, "mqanalyze", "sound file", "SDIF file", &options->input, &options->output,
                              err) != 0)
        return -1;
    // Checked only once all options are in, as they may come in either order. It compares against
    // the default too: --max-freq 15 alone fails, because min_freq is 20. A max_freq of 0 is
    // skipped, its real value depending on the sample rate.
    if (options->max_freq > 0 && options->max_freq <= options->min_freq)
        return usage_error(err, "mqanalyze", "--max-freq must be above --min-freq", "");
    return 0;
}

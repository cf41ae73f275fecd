// Parsing the mqanalyze command line: long options in any order before "--",
// "--name VALUE" or "--name=VALUE", then exactly the sound file and the SDIF
// file. Values out of their range are usage errors.
#include "mqanalyze/options.h"

#include <cstring>

#include "toolkit/option_words.h"

void print_analyze_usage(FILE *stream)
{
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

struct NumberOption {
    const char *name;
    const char *needs;     // "option NAME needs ..."
    const char *range;     // "invalid ... for NAME (...): "
};

// A number option's value into *value; 0, or -1 after a usage error.
int take_number(WordWalk *walk, const NumberOption &o, double low, double high, bool low_open, double *value,
                FILE *err)
{
    const char *text = option_value(walk, o.name);
    if (text == nullptr)
        return usage_error(err, "mqanalyze", o.needs, "");
    double v = 0;
    if (parse_finite_number(text, &v) != 0 || v < low || (low_open && v == low) || v > high)
        return usage_error(err, "mqanalyze", o.range, text);
    *value = v;
    return 0;
}

// A whole-number option's value into *value; 0, or -1 after a usage error.
int take_count(WordWalk *walk, const NumberOption &o, long low, long high, long *value, FILE *err)
{
    const char *text = option_value(walk, o.name);
    if (text == nullptr)
        return usage_error(err, "mqanalyze", o.needs, "");
    long v = 0;
    if (parse_digits(text, std::strlen(text), &v) != 0 || v < low || v > high)
        return usage_error(err, "mqanalyze", o.range, text);
    *value = v;
    return 0;
}

// One option with its value, if any; 0 when taken, -1 after a usage error.
int take_option(WordWalk *walk, const char *arg, AnalyzeOptions *options, FILE *err)
{
    if (std::strcmp(arg, "--plain") == 0) {
        options->plain = true;
        return 0;
    }
    if (is_option(arg, "--resolution")) {
        options->resolution_given = true;
        return take_number(walk,
                           {"--resolution", "option --resolution needs a frequency in Hz",
                            "invalid frequency for --resolution (Hz, 1 to 10000): "},
                           1, 10000, false, &options->resolution, err);
    }
    if (is_option(arg, "--hop"))
        return take_number(walk,
                           {"--hop", "option --hop needs a time in seconds",
                            "invalid time for --hop (seconds, above 0, at most 10): "},
                           0, 10, true, &options->hop, err);
    if (is_option(arg, "--floor"))
        return take_number(walk,
                           {"--floor", "option --floor needs a level in decibels",
                            "invalid level for --floor (dB, -400 to 100): "},
                           -400, 100, false, &options->floor_db, err);
    if (is_option(arg, "--relative"))
        return take_number(walk,
                           {"--relative", "option --relative needs a level in decibels",
                            "invalid level for --relative (dB, 0 to 400): "},
                           0, 400, false, &options->relative_db, err);
    if (is_option(arg, "--min-freq"))
        return take_number(walk,
                           {"--min-freq", "option --min-freq needs a frequency in Hz",
                            "invalid frequency for --min-freq (Hz, 0 to 1000000): "},
                           0, 1000000, false, &options->min_freq, err);
    if (is_option(arg, "--max-freq"))
        return take_number(walk,
                           {"--max-freq", "option --max-freq needs a frequency in Hz",
                            "invalid frequency for --max-freq (Hz, above 0, at most 1000000): "},
                           0, 1000000, true, &options->max_freq, err);
    if (is_option(arg, "--max-peaks"))
        return take_count(walk,
                          {"--max-peaks", "option --max-peaks needs a number of peaks",
                           "invalid number for --max-peaks (1 to 7000): "},
                          1, MQANALYZE_MAX_PEAKS, &options->max_peaks, err);
    if (is_option(arg, "--min-track"))
        return take_count(walk,
                          {"--min-track", "option --min-track needs a number of frames",
                           "invalid number for --min-track (1 to 100000): "},
                          1, 100000, &options->min_track, err);
    if (is_option(arg, "--channel"))
        return take_count(walk,
                          {"--channel", "option --channel needs a channel number",
                           "invalid channel for --channel (1 or more): "},
                          1, 1000000, &options->channel, err);
    if (is_option(arg, "--threads"))
        return take_count(walk,
                          {"--threads", "option --threads needs a number of threads",
                           "invalid number for --threads (1 to 1024): "},
                          1, MQANALYZE_MAX_THREADS, &options->threads, err);
    return usage_error(err, "mqanalyze", "unknown option ", arg);
}

} // namespace

int parse_analyze_options(int argc, char **argv, AnalyzeOptions *options, FILE *err)
{
    WordWalk walk = {argc, argv};
    const char *arg = nullptr;
    for (WordKind kind; (kind = next_option(&walk, &arg)) != WORD_END;) {
        if (help_or_version(kind, &options->help, &options->version))
            return 0;
        if (take_option(&walk, arg, options, err) != 0)
            return -1;
    }
    if (take_input_and_output(&walk, "mqanalyze", "sound file", "SDIF file", &options->input, &options->output,
                              err) != 0)
        return -1;
    if (options->max_freq > 0 && options->max_freq <= options->min_freq)
        return usage_error(err, "mqanalyze", "--max-freq must be above --min-freq", "");
    return 0;
}

// Parsing the mqsynth command line: long options in any order before "--",
// "--name VALUE" or "--name=VALUE", then exactly the MQ file and the sound
// file. Conflicting options are usage errors, not "the last one wins".
#include "mqsynth/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

void print_synth_usage(FILE *stream)
{
    std::fputs("usage: mqsynth [--phase | --no-phase] [--rate HZ] [--period SECONDS] [--frames FIRST:LAST]\n"
               "               [--gain DB | --normalize] [--bits 16|24|float] FILE.mq OUT\n"
               "\n"
               "Renders an MQ file as sound by additive synthesis: every track is an\n"
               "oscillator that follows its peaks from record to record. OUT's extension\n"
               "gives the format: .wav, .aif or .aiff, .flac.\n"
               "\n"
               "  --phase              cubic phase through each peak's phase and frequency\n"
               "  --no-phase           linear frequency, phase running on from each track's\n"
               "                       first peak (default when no sounding peak has a phase)\n"
               "  --rate HZ            output sample rate (default: the header's srate)\n"
               "  --period SECONDS     time between records (default: the header's frame_period)\n"
               "  --frames FIRST:LAST  only records FIRST to LAST (numbered from 0; either end\n"
               "                       may be left out)\n"
               "  --gain DB            scale the samples by DB decibels\n"
               "  --normalize          scale the samples so that the peak is at -1 dBFS\n"
               "  --bits 16|24|float   sample format (default: float for WAV and AIFF, 24 for FLAC)\n"
               "  --help               show this text\n"
               "  --version            show the version\n"
               "\n"
               "Exit status: 0 on success, 2 for a usage error, an input that is not a\n"
               "readable MQ file, or an output that cannot be written.\n",
               stream);
}

static int usage_error(FILE *err, const char *message, const char *detail)
{
    std::fprintf(err, "mqsynth: %s%s\nTry 'mqsynth --help' for more information.\n", message, detail);
    return -1;
}

// A record number: decimal digits only, within long.
static int parse_record_number(const char *text, size_t length, long *value)
{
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

// FIRST:LAST with either side optional.
static int parse_range(const char *text, SynthOptions *options)
{
    const char *colon = std::strchr(text, ':');
    if (colon == nullptr)
        return -1;
    size_t first_length = static_cast<size_t>(colon - text);
    size_t last_length = std::strlen(colon + 1);
    options->first = 0;
    options->last = -1;
    if (first_length > 0 && parse_record_number(text, first_length, &options->first) != 0)
        return -1;
    if (last_length > 0 && parse_record_number(colon + 1, last_length, &options->last) != 0)
        return -1;
    if (options->last >= 0 && options->first > options->last)
        return -1;
    options->has_range = true;
    return 0;
}

// A finite decimal number filling the whole text.
static int parse_number(const char *text, double *value)
{
    if (text[0] == '\0')
        return -1;
    char *end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    if (*end != '\0' || errno != 0 || !std::isfinite(v))
        return -1;
    *value = v;
    return 0;
}

static int parse_rate(const char *text, int *rate)
{
    long value = 0;
    if (parse_record_number(text, std::strlen(text), &value) != 0 || value < 1 || value > MQSYNTH_MAX_RATE)
        return -1;
    *rate = static_cast<int>(value);
    return 0;
}

static int parse_bits(const char *text, SampleBits *bits)
{
    if (std::strcmp(text, "16") == 0)
        *bits = BITS_16;
    else if (std::strcmp(text, "24") == 0)
        *bits = BITS_24;
    else if (std::strcmp(text, "float") == 0)
        *bits = BITS_FLOAT;
    else
        return -1;
    return 0;
}

// The value of an option that takes one: "--name=VALUE" or the next word.
static const char *option_value(int argc, char **argv, int *i, const char *name)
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

static bool is_option(const char *arg, const char *name)
{
    size_t n = std::strlen(name);
    return std::strncmp(arg, name, n) == 0 && (arg[n] == '\0' || arg[n] == '=');
}

static int set_phase(SynthOptions *options, PhaseChoice choice, FILE *err)
{
    if (options->phase != PHASE_FROM_FILE)
        return usage_error(err, "only one of --phase and --no-phase may be given", "");
    options->phase = choice;
    return 0;
}

static int set_level(SynthOptions *options, LevelChoice choice, FILE *err)
{
    if (options->level != LEVEL_PLAIN)
        return usage_error(err, "only one of --gain and --normalize may be given", "");
    options->level = choice;
    return 0;
}

// One option with its value, if any; 0 when taken, -1 after a usage error.
static int take_option(int argc, char **argv, int *i, SynthOptions *options, FILE *err)
{
    const char *arg = argv[*i];
    if (std::strcmp(arg, "--phase") == 0)
        return set_phase(options, PHASE_GIVEN, err);
    if (std::strcmp(arg, "--no-phase") == 0)
        return set_phase(options, PHASE_IGNORED, err);
    if (std::strcmp(arg, "--normalize") == 0)
        return set_level(options, LEVEL_NORMALIZE, err);
    if (is_option(arg, "--gain")) {
        const char *value = option_value(argc, argv, i, "--gain");
        if (value == nullptr)
            return usage_error(err, "option --gain needs a level in decibels", "");
        if (parse_number(value, &options->gain_db) != 0)
            return usage_error(err, "invalid level for --gain: ", value);
        return set_level(options, LEVEL_GAIN, err);
    }
    if (is_option(arg, "--rate")) {
        const char *value = option_value(argc, argv, i, "--rate");
        if (value == nullptr)
            return usage_error(err, "option --rate needs a sample rate in Hz", "");
        if (parse_rate(value, &options->rate) != 0)
            return usage_error(err, "invalid sample rate for --rate (a whole number of Hz, 1 to 1000000): ", value);
        return 0;
    }
    if (is_option(arg, "--period")) {
        const char *value = option_value(argc, argv, i, "--period");
        if (value == nullptr)
            return usage_error(err, "option --period needs a time in seconds", "");
        if (parse_number(value, &options->period) != 0 || !(options->period > 0))
            return usage_error(err, "invalid time for --period (seconds, above 0): ", value);
        return 0;
    }
    if (is_option(arg, "--frames")) {
        const char *value = option_value(argc, argv, i, "--frames");
        if (value == nullptr)
            return usage_error(err, "option --frames needs a range FIRST:LAST", "");
        if (parse_range(value, options) != 0)
            return usage_error(err, "invalid record range for --frames: ", value);
        return 0;
    }
    if (is_option(arg, "--bits")) {
        const char *value = option_value(argc, argv, i, "--bits");
        if (value == nullptr)
            return usage_error(err, "option --bits needs 16, 24 or float", "");
        if (parse_bits(value, &options->bits) != 0)
            return usage_error(err, "invalid sample format for --bits (16, 24 or float): ", value);
        return 0;
    }
    return usage_error(err, "unknown option ", arg);
}

int parse_synth_options(int argc, char **argv, SynthOptions *options, FILE *err)
{
    bool options_done = false;
    int files = 0;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (options_done || arg[0] != '-' || arg[1] == '\0') {
            files++;
            if (files == 1)
                options->input = arg;
            else if (files == 2)
                options->output = arg;
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_done = true;
            continue;
        }
        if (std::strcmp(arg, "--help") == 0) {
            options->help = true;
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            options->version = true;
            return 0;
        }
        if (take_option(argc, argv, &i, options, err) != 0)
            return -1;
    }
    if (files == 0)
        return usage_error(err, "no MQ file given", "");
    if (files == 1)
        return usage_error(err, "no output sound file given", "");
    if (files > 2)
        return usage_error(err, "only one MQ file and one output file may be given", "");
    return 0;
}

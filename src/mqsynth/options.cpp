// Parsing the mqsynth command line: long options from a table of them, in
// any order before "--", "--name VALUE" or "--name=VALUE", then exactly the
// MQ file and the sound file. Conflicting options are usage errors, not "the last one wins".
#include "mqsynth/options.h"

#include <cstring>
#include <iterator>

#include "command_line/option_words.h"
#include "command_line/record_range.h"

// Fills a SynthOptions from the argument vector and holds the usage text. parse_synth_options
// walks the words, has each matched against SYNTH_OPTIONS, and passes the resulting id and value
// to read_synth_option, which converts and checks them through the small parse and set helpers.
// Whether an exclusive option was already given is read from the fields themselves, so the caller
// must pass options that still hold their initial values. Rules that tie --residual to other
// options are checked after the walk, and the two file names are taken last.
void print_synth_usage(FILE *stream)
{
    std::fputs("usage: mqsynth [--phase | --no-phase] [--rate HZ] [--period SECONDS] [--frames FIRST:LAST]\n"
               "               [--gain DB | --normalize] [--bits 16|24|float] FILE.mq OUT\n"
               "       mqsynth --residual SOUND [--phase | --no-phase] [--period SECONDS]\n"
               "               [--bits 16|24|float] FILE.mq OUT\n"
               "\n"
               "Renders an MQ file as sound by additive synthesis: every track is an\n"
               "oscillator that follows its peaks from record to record. OUT's extension\n"
               "gives the format: .wav, .aif or .aiff, .flac.\n"
               "\n"
               "  --phase              cubic phase through each peak's phase and frequency\n"
               "                       (default when the phases fit the frequencies: the\n"
               "                       median mismatch of linked peaks, weighed by their\n"
               "                       amplitude, is below 0.7 rad)\n"
               "  --no-phase           linear frequency, phase running on from each track's\n"
               "                       first peak (default otherwise)\n"
               "  --rate HZ            output sample rate (default: the header's srate)\n"
               "  --period SECONDS     time between records (default: the header's frame_period)\n"
               "  --frames FIRST:LAST  only records FIRST to LAST (numbered from 0; either end\n"
               "                       may be left out)\n"
               "  --gain DB            scale the samples by DB decibels (at most 770)\n"
               "  --normalize          scale the samples so that the peak is at -1 dBFS\n"
               "  --bits 16|24|float   sample format (default: float for WAV and AIFF, 24 for FLAC)\n"
               "  --residual SOUND     write SOUND minus the rendering, at SOUND's rate and\n"
               "                       length, record k at k x period from its first sample,\n"
               "                       and print the signal-to-residual ratio\n"
               "  --help               show this text\n"
               "  --version            show the version\n"
               "\n"
               "Exit status: 0 on success, 2 for a usage error, an input that is not a\n"
               "readable MQ file, or an output that cannot be written.\n",
               stream);
}

// Zero is refused, which leaves a rate above 0 as the sign that --rate was given; the --residual
// check below and choose_timing both rely on that. On failure *rate is left alone.
static int parse_rate(const char *text, int *rate)
{
    long value = 0;
    // The range is tested while the number is still a long, so the narrowing to int below cannot
    // change it.
    if (parse_digits(text, std::strlen(text), &value) != 0 || value < 1 || value > MQSYNTH_MAX_RATE)
        return -1;
    *rate = static_cast<int>(value);
    return 0;
}

// The match is exact and case-sensitive: "Float" or "024" returns -1 with *bits unchanged, and the
// caller writes the message.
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

// PHASE_FROM_FILE doubles as "not given yet", so a second phase option is refused even when it
// repeats the first, as in "--phase --phase".
static int set_phase(SynthOptions *options, PhaseChoice choice, FILE *err)
{
    if (options->phase != PHASE_FROM_FILE)
        return usage_error(err, "mqsynth", "only one of --phase and --no-phase may be given", "");
    options->phase = choice;
    return 0;
}

// LEVEL_PLAIN plays the same part here. "--gain 0" still sets LEVEL_GAIN, though its factor is 1,
// so a later --normalize is refused.
static int set_level(SynthOptions *options, LevelChoice choice, FILE *err)
{
    if (options->level != LEVEL_PLAIN)
        return usage_error(err, "mqsynth", "only one of --gain and --normalize may be given", "");
    options->level = choice;
    return 0;
}

// Values must stay non-negative, because parse_synth_options takes a negative result as a failure.
// A new option needs an enumerator, a row in SYNTH_OPTIONS and a case in read_synth_option.
enum SynthOption {
    SYNTH_PHASE, SYNTH_NO_PHASE, SYNTH_NORMALIZE, SYNTH_GAIN, SYNTH_RATE, SYNTH_PERIOD, SYNTH_FRAMES, SYNTH_RESIDUAL,
    SYNTH_BITS
};

// mqsynth's options, each that takes a value with the usage error of its
// missing value.
static const OptionForm SYNTH_OPTIONS[] = {
    {"--phase", SYNTH_PHASE, nullptr},
    {"--no-phase", SYNTH_NO_PHASE, nullptr},
    {"--normalize", SYNTH_NORMALIZE, nullptr},
    {"--gain", SYNTH_GAIN, "option --gain needs a level in decibels"},
    {"--rate", SYNTH_RATE, "option --rate needs a sample rate in Hz"},
    {"--period", SYNTH_PERIOD, "option --period needs a time in seconds"},
    {"--frames", SYNTH_FRAMES, FRAMES_NEEDS},
    {"--residual", SYNTH_RESIDUAL, "option --residual needs a sound file"},
    {"--bits", SYNTH_BITS, "option --bits needs 16, 24 or float"},
};

// The option the table named, with its value if it takes one; 0, or -1
// after a usage error.
static int read_synth_option(int option, const char *value, SynthOptions *options, FILE *err)
{
    switch (option) {
    case SYNTH_PHASE:
        return set_phase(options, PHASE_GIVEN, err);
    case SYNTH_NO_PHASE:
        return set_phase(options, PHASE_IGNORED, err);
    case SYNTH_NORMALIZE:
        return set_level(options, LEVEL_NORMALIZE, err);
    case SYNTH_GAIN:
        // 770 dB is a factor of 10^38.5, about 3.16e38, just under the largest float of about
        // 3.40e38; 771 dB would be about 3.55e38. There is no lower limit, so negative levels
        // attenuate.
        if (parse_finite_number(value, &options->gain_db) != 0)
            return usage_error(err, "mqsynth", "invalid level for --gain: ", value);
        // Beyond this the factor is no single-precision number, and silence
        // times it is no number either.
        if (options->gain_db > MQSYNTH_MAX_GAIN_DB)
            return usage_error(err, "mqsynth", "invalid level for --gain (at most 770 dB): ", value);
        // Claimed only after the value has passed, so a bad level is reported ahead of a clash
        // with --normalize.
        return set_level(options, LEVEL_GAIN, err);
    case SYNTH_RATE:
        if (parse_rate(value, &options->rate) != 0)
            return usage_error(err, "mqsynth", "invalid sample rate for --rate (a whole number of Hz, 1 to 1000000): ",
                               value);
        return 0;
    case SYNTH_PERIOD:
        // Requiring a period above 0 keeps 0 free to mean "use the header's frame_period", as
        // survey_input and choose_timing read it.
        if (parse_finite_number(value, &options->period) != 0 || !(options->period > 0))
            return usage_error(err, "mqsynth", "invalid time for --period (seconds, above 0): ", value);
        return 0;
    case SYNTH_FRAMES:
        if (read_frames_value(value, "mqsynth", err, &options->first, &options->last) != 0)
            return -1;
        // Kept apart from the bounds, so that even a range covering the whole file, such as "0:",
        // counts as given when --residual is checked.
        options->has_range = true;
        return 0;
    case SYNTH_RESIDUAL:
        // Only the pointer is kept, so the text must outlive options.
        options->residual = value;
        return 0;
    case SYNTH_BITS:
        if (parse_bits(value, &options->bits) != 0)
            return usage_error(err, "mqsynth", "invalid sample format for --bits (16, 24 or float): ", value);
        return 0;
    }
    // Reached only by an id without a case above; no message is written here.
    return -1;
}

// Returns 0 as soon as help or version is met, before the file names are taken, so the caller must
// test those two flags before using input or output. Words are handled left to right: "--rate 0
// --help" fails, while "--help --rate 0" succeeds.
int parse_synth_options(int argc, char **argv, SynthOptions *options, FILE *err)
{
    WordWalk walk = {argc, argv};
    const char *arg = nullptr;
    for (WordKind kind; (kind = next_option(&walk, &arg)) != WORD_END;) {
        if (help_or_version(kind, &options->help, &options->version))
            return 0;
        const char *value = nullptr;
        int option = take_option_form(&walk, arg, SYNTH_OPTIONS, std::size(SYNTH_OPTIONS), "mqsynth", &value, err);
        if (option < 0 || read_synth_option(option, value, options, err) != 0)
            return -1;
    }
    // Checked once all options are in, so "--rate 8000 --residual x.wav" and the reverse order are
    // refused alike.
    if (options->residual != nullptr) {
        // The residual is the sound less the whole rendering at the file's
        // amplitudes, at the sound's rate.
        if (options->rate > 0)
            return usage_error(err, "mqsynth", "--residual renders at the sound's rate: --rate does not apply", "");
        if (options->has_range)
            return usage_error(err, "mqsynth", "--residual renders every record: --frames does not apply", "");
        if (options->level != LEVEL_PLAIN)
            return usage_error(err, "mqsynth", "--residual keeps the sound's level: --gain and --normalize do not apply",
                               "");
    }
    // Continues the same walk, which the loop has left just past the options.
    return take_input_and_output(&walk, "mqsynth", "MQ file", "sound file", &options->input, &options->output, err);
}

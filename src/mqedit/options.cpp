// Parsing the mqedit command line: each step an option "--name VALUE" or
// "--name=VALUE", kept in the order given; --edits FILE puts the file's
// steps in its place. The values of a step are read by one function for
// the command line and the edit file alike.
#include "mqedit/options.h"

#include <cmath>
#include <cstring>

#include "mqedit/edits_file.h"
#include "command_line/option_words.h"
#include "command_line/record_range.h"

// Turns the command line into an ordered list of steps and two file names. parse_edit_options
// walks the words and hands each option to take_option, which has an edit file add its steps or
// looks the name up in STEP_NAMES and lets take_step_value read the text. Steps are appended to
// one vector as they are met, so its order is the order of application. A failure stops the
// parsing with -1 after a message on err. The usage text is separate from the table, so a new step
// must be added to both.
void print_edit_usage(FILE *stream)
{
    std::fputs("usage: mqedit [selection...] [transformation...] [--edits FILE.json] IN.mq OUT.mq\n"
               "\n"
               "Selects, cleans and transforms the tracks of an MQ file and writes them as a\n"
               "new, sound MQ file. Steps apply in the order given. Records and tracks are\n"
               "numbered as in the input, as mqdump --csv shows them.\n"
               "\n"
               "Selections:\n"
               "  --frames FIRST:LAST   keep records FIRST to LAST (from 0; either end may be\n"
               "                        left out); cut tracks end on zero-amplitude peaks\n"
               "  --min-length N        keep tracks of at least N records\n"
               "  --min-level DB        keep tracks whose loudest peak reaches DB decibels\n"
               "                        relative to an amplitude of 1.0\n"
               "  --band LOW:HIGH       keep peaks from LOW to HIGH Hz\n"
               "  --tracks LIST         keep the tracks listed (as 3,5-9,12)\n"
               "  --drop-tracks LIST    drop the tracks listed\n"
               "Transformations:\n"
               "  --transpose CENTS     multiply every frequency by 2^(CENTS/1200)\n"
               "  --shift HZ            add HZ to every frequency\n"
               "  --gain DB             scale every amplitude by DB decibels\n"
               "  --stretch FACTOR      make the time between records FACTOR times as long\n"
               "  --edits FILE.json     the steps of an edit file (see mqedit(1))\n"
               "  --help                show this text\n"
               "  --version             show the version\n"
               "\n"
               "Exit status: 0 on success, 2 for a usage error, an input that is not a\n"
               "readable MQ file, or an output that cannot be written.\n",
               stream);
}

// Splits at the first colon: "80:1200" gives 80 and 1200. Both ends are required, and their order
// is left to the caller to check. On -1, *low may already have been filled.
static int parse_number_pair(const char *text, double *low, double *high)
{
    const char *colon = std::strchr(text, ':');
    if (colon == nullptr)
        return -1;
    // The first number needs a copy with its own NUL, since in text it is followed by the colon;
    // the second ends where text does.
    std::string first(text, static_cast<size_t>(colon - text));
    return parse_finite_number(first.c_str(), low) == 0 && parse_finite_number(colon + 1, high) == 0 ? 0 : -1;
}

// One row ties an option's name to its kind and to the wording used both when the value is missing
// and when it is refused.
struct StepName {
    const char *name;
    StepKind kind;
    const char *needs;   // what the value must be, for the messages
};

// Names stand without "--", the form shared with take_step_value. A kind added here also needs a
// case in read_step_value, or each of its values is refused.
static const StepName STEP_NAMES[] = {
    {"frames", STEP_FRAMES, "a record range FIRST:LAST"},
    {"min-length", STEP_MIN_LENGTH, "a number of records, 1 or more"},
    {"min-level", STEP_MIN_LEVEL, "a level in decibels"},
    {"band", STEP_BAND, "a band LOW:HIGH in Hz, 0 <= LOW <= HIGH"},
    {"tracks", STEP_TRACKS, "a list of track numbers and ranges, as 3,5-9"},
    {"drop-tracks", STEP_DROP_TRACKS, "a list of track numbers and ranges, as 3,5-9"},
    {"transpose", STEP_TRANSPOSE, "an interval in cents"},
    {"shift", STEP_SHIFT, "a frequency in Hz"},
    {"gain", STEP_GAIN, "a level in decibels"},
    {"stretch", STEP_STRETCH, "a factor above 0"},
};

// Matches the whole name, with no abbreviations. The pointer leads into the static table and stays
// good for the run.
static const StepName *find_step_name(const char *name)
{
    for (const StepName &s : STEP_NAMES)
        if (std::strcmp(s.name, name) == 0)
            return &s;
    return nullptr;
}

// Fills just the fields its kind uses; the rest keep the defaults take_step_value gave them.
// Limits are tested after the parse succeeds, so a refused value can leave the step partly filled.
static bool read_step_value(StepKind kind, const char *value, EditStep *step)
{
    switch (kind) {
    case STEP_FRAMES:
        return parse_record_range(value, &step->first, &step->last) == 0;
    case STEP_MIN_LENGTH:
        // "0" is made of digits but is still refused by the lower limit.
        return parse_digits(value, std::strlen(value), &step->count) == 0 && step->count >= 1;
    case STEP_BAND:
        // Equal ends pass, as 440:440; 500:200 and a negative LOW do not. Together the two tests
        // keep HIGH from being negative too.
        return parse_number_pair(value, &step->low, &step->high) == 0 && step->low >= 0 && step->low <= step->high;
    case STEP_TRACKS:
    case STEP_DROP_TRACKS:
        return parse_track_list(value, &step->tracks) == 0;
    case STEP_STRETCH:
        // The factor multiplies the time between records, so 0.5 halves it, and 0 or less would
        // leave no forward time.
        return parse_finite_number(value, &step->value) == 0 && step->value > 0;
    case STEP_MIN_LEVEL:
    case STEP_TRANSPOSE:
    case STEP_SHIFT:
    case STEP_GAIN:
        // No limit on sign or size is set here beyond the number being finite.
        return parse_finite_number(value, &step->value) == 0;
    }
    return false;
}

// An unknown name leaves *step untouched; a known one resets it even when the value is then
// refused.
int take_step_value(const char *name, const char *value, EditStep *step, std::string *why)
{
    const StepName *s = find_step_name(name);
    if (s == nullptr) {
        *why = "";
        return -1;
    }
    *step = EditStep{};
    step->kind = s->kind;
    // Null means the option had no value. It must be caught before read_step_value, which takes
    // the length of the text.
    if (value == nullptr) {
        *why = std::string("--") + name + " needs " + s->needs;
        return -1;
    }
    if (!read_step_value(s->kind, value, step)) {
        *why = std::string("invalid value for --") + name + " (" + s->needs + "): " + value;
        return -1;
    }
    return 0;
}

// One option with its value; 0 when taken, -1 after a usage error.
static int take_option(WordWalk *walk, const char *arg, EditOptions *options, FILE *err)
{
    // Tested before the table lookup because "edits" has no row there: it stands for many steps,
    // not one.
    if (is_option(arg, "--edits")) {
        const char *path = option_value(walk, "--edits");
        if (path == nullptr)
            return usage_error(err, "mqedit", "option --edits needs an edit file", "");
        std::string why;
        // The file's steps go into the same vector, between those already taken and those still to
        // come.
        if (read_edits_file(path, &options->steps, &why) != 0) {
            std::fprintf(err, "mqedit: %s: %s\n", path, why.c_str());
            return -1;
        }
        return 0;
    }
    if (std::strncmp(arg, "--", 2) == 0) {
        std::string name(arg + 2);
        // "--gain=-6" is cut to "gain" for the lookup; the value itself is fetched by
        // option_value.
        size_t equals = name.find('=');
        if (equals != std::string::npos)
            name.resize(equals);
        // Looked up before option_value is called, so an unknown option asks for no value and
        // falls through to the last message.
        if (find_step_name(name.c_str()) != nullptr) {
            std::string option = "--" + name;
            const char *value = option_value(walk, option.c_str());
            EditStep step;
            std::string why;
            if (take_step_value(name.c_str(), value, &step, &why) != 0)
                return usage_error(err, "mqedit", why.c_str(), "");
            // Reached only with a fully read step, so a refused one never enters the list.
            options->steps.push_back(step);
            return 0;
        }
    }
    return usage_error(err, "mqedit", "unknown option ", arg);
}

int parse_edit_options(int argc, char **argv, EditOptions *options, FILE *err)
{
    WordWalk walk = {argc, argv};
    const char *arg = nullptr;
    for (WordKind kind; (kind = next_option(&walk, &arg)) != WORD_END;) {
        // Help or version ends the parsing with success before any file name is required. The
        // caller must test these flags first, as input and output can still be null.
        if (help_or_version(kind, &options->help, &options->version))
            return 0;
        if (take_option(&walk, arg, options, err) != 0)
            return -1;
    }
    return take_input_and_output(&walk, "mqedit", "MQ file", "MQ file", &options->input, &options->output, err);
}

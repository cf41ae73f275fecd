// Parsing the mqdump command line: long options in any order before "--",
// one form option at most, exactly one file.
#include "mqdump/options.h"

#include <cstring>
#include <string>

#include "command_line/option_words.h"
#include "command_line/record_range.h"

// Turns the mqdump command line into a DumpOptions in two stages and holds the usage text.
// parse_dump_options walks the words and hands each option to take_form first, then tries --sound,
// --json and --frames itself. Rules that depend on several options together wait for
// check_dump_command, which runs once the walk has ended, so options may come in any order. The
// mode_given flag is shared through the walk and lets only one form be taken. Paths and the file
// name are kept as bare pointers, so the words they point into must outlive the DumpOptions.
void print_dump_usage(FILE *stream)
{
    std::fputs("usage: mqdump [--header | --stats | --check | --csv | --svg OUT.svg] [--frames FIRST:LAST] FILE.mq\n"
               "       mqdump [--header | --stats | --check] --json FILE.mq\n"
               "       mqdump --sdif OUT.sdif FILE.mq\n"
               "       mqdump --html OUT.html [--sound SOUND.wav] [--frames FIRST:LAST] FILE.mq\n"
               "\n"
               "Shows what an MQ file written by trackweld holds.\n"
               "\n"
               "  (no option)          the header, then every frame record and its peaks\n"
               "  --header             the header alone\n"
               "  --stats              record, peak and track counts, track lengths in frames,\n"
               "                       frequency range, largest peak, duration\n"
               "  --check              validate the file: each problem with its record and\n"
               "                       peak, then a one-line verdict\n"
               "  --csv                one row per peak:\n"
               "                       frame,position,amp,freq,phase,link,track,time\n"
               "  --svg OUT.svg        draw the tracks into the SVG picture OUT.svg\n"
               "  --html OUT.html      write the page OUT.html, which shows the tracks in a\n"
               "                       browser: zoom, point at peaks, select, play and edit\n"
               "                       tracks\n"
               "  --sound SOUND.wav    with --html: the sound's spectrogram beneath the tracks\n"
               "  --json               the header and the --stats figures as one JSON document;\n"
               "                       with --header the header alone, with --check the\n"
               "                       problems as a list and the verdict\n"
               "  --sdif OUT.sdif      write the tracks as the SDIF file OUT.sdif: one 1TRC\n"
               "                       frame per record, one row per peak of nonzero amplitude\n"
               "  --frames FIRST:LAST  only records FIRST to LAST (numbered from 0; either end\n"
               "                       may be left out) in the dump, --csv, --svg and --html\n"
               "  --help               show this text\n"
               "  --version            show the version\n"
               "\n"
               "Exit status: 0 on success (for --check: the file is sound), 1 when --check\n"
               "finds a problem, 2 for a usage error or a file that cannot be read as MQ.\n",
               stream);
}

// Takes mode as the run's form unless one was taken before. The flag is separate from
// options->mode because that field starts as DUMP_TEXT and cannot itself tell whether a form was
// given. Repeating the same form is refused too: the second of "--csv --csv" returns false.
static bool set_mode(DumpOptions *options, DumpMode mode, bool *mode_given)
{
    // A refusal leaves options->mode at the first form, which form_conflict then reads to choose
    // its message.
    if (*mode_given)
        return false;
    *mode_given = true;
    options->mode = mode;
    return true;
}

// The message for a second form, chosen by the form already in options->mode. After "--sdif
// a.sdif", a following --csv is told that --sdif cannot be given with another form.
static const char *form_conflict(const DumpOptions *options)
{
    if (options->mode == DUMP_SDIF)
        return "--sdif cannot be given with another form";
    if (options->mode == DUMP_HTML)
        return "--html cannot be given with another form";
    // Reached only when both forms are among the five named here, since a later --sdif or --html
    // brings its own conflict text from FILE_FORMS.
    return "only one of --header, --stats, --check, --csv and --svg may be given";
}

// The forms an option names alone.
static const struct {
    const char *name;
    DumpMode mode;
} PLAIN_FORMS[] = {{"--header", DUMP_HEADER}, {"--stats", DUMP_STATS}, {"--check", DUMP_CHECK}, {"--csv", DUMP_CSV}};

// The forms that write a file the option's value names: the file's kind in
// the message of a missing name, and the conflict told when the form comes
// after another (null: form_conflict of the one given first).
static const struct {
    const char *name;
    DumpMode mode;
    const char *kind;
    const char *conflict;
} FILE_FORMS[] = {{"--svg", DUMP_SVG, "SVG", nullptr},
                  {"--sdif", DUMP_SDIF, "SDIF", "--sdif cannot be given with another form"},
                  {"--html", DUMP_HTML, "HTML", "--html cannot be given with another form"}};

// Where the name of the file a form writes goes.
static const char **file_form_path(DumpOptions *options, DumpMode mode)
{
    // Whatever is neither DUMP_SVG nor DUMP_SDIF falls to html_path, so a new entry in FILE_FORMS
    // needs its own case here or its name would land in the HTML path.
    return mode == DUMP_SVG ? &options->svg_path : mode == DUMP_SDIF ? &options->sdif_path : &options->html_path;
}

// arg, the word the walk gave last, as a form option: 1 when it is one and
// taken, 0 when it is no form, -1 after the usage error.
static int take_form(WordWalk *walk, const char *arg, DumpOptions *options, bool *mode_given, FILE *err)
{
    for (const auto &form : PLAIN_FORMS) {
        if (std::strcmp(arg, form.name) != 0)
            continue;
        if (!set_mode(options, form.mode, mode_given))
            return usage_error(err, "mqdump", form_conflict(options), "");
        return 1;
    }
    for (const auto &form : FILE_FORMS) {
        if (!is_option(arg, form.name))
            continue;
        const char *path = option_value(walk, form.name);
        // An empty name is refused like a missing one, before the form is marked as given.
        if (path == nullptr || path[0] == '\0') {
            std::string message = std::string("option ") + form.name + " needs the name of the " + form.kind +
                                  " file to write";
            return usage_error(err, "mqdump", message.c_str(), "");
        }
        const char *conflict = form.conflict != nullptr ? form.conflict : form_conflict(options);
        // The path is stored only once the mode is accepted, so a refused second form leaves the
        // paths as they were.
        if (!set_mode(options, form.mode, mode_given))
            return usage_error(err, "mqdump", conflict, "");
        *file_form_path(options, form.mode) = path;
        return 1;
    }
    // Not an error yet: the caller still tries the word against its remaining options.
    return 0;
}

// The whole command line read: its one file, and the options that apply
// only to some forms; 0, or -1 after the usage error.
static int check_dump_command(const WordWalk *walk, DumpOptions *options, FILE *err)
{
    // The operand count is final only after the walk has reached WORD_END, which is why it is not
    // tested during parsing.
    if (walk->operand_count == 0)
        return usage_error(err, "mqdump", "no MQ file given", "");
    if (walk->operand_count > 1)
        return usage_error(err, "mqdump", "only one MQ file may be given", "");
    options->file = walk->operands[0];
    // --json is folded into the mode before the tests below, which judge the final mode. With
    // --json alone or with --stats the mode becomes DUMP_JSON; with --header or --check it stays
    // and the json flag alone marks the difference. So "--json --frames 0:3" ends as DUMP_JSON and
    // is refused by the --frames test.
    if (options->json) {
        if (options->mode == DUMP_TEXT || options->mode == DUMP_STATS)
            options->mode = DUMP_JSON;
        else if (options->mode != DUMP_HEADER && options->mode != DUMP_CHECK)
            return usage_error(err, "mqdump", "--json applies only to --header, --stats and --check", "");
    }
    if (options->sound_path != nullptr && options->mode != DUMP_HTML)
        return usage_error(err, "mqdump", "--sound applies only to --html", "");
    if (options->has_range && options->mode != DUMP_TEXT && options->mode != DUMP_CSV && options->mode != DUMP_SVG &&
        options->mode != DUMP_HTML)
        return usage_error(err, "mqdump", "--frames applies only to the record dump, --csv, --svg and --html", "");
    return 0;
}

int parse_dump_options(int argc, char **argv, DumpOptions *options, FILE *err)
{
    // Lives for one parse only and is passed to each take_form call, so that both form tables
    // count against the same single choice.
    bool mode_given = false;
    WordWalk walk = {argc, argv};
    const char *arg = nullptr;
    for (WordKind kind; (kind = next_option(&walk, &arg)) != WORD_END;) {
        // Returns success at once, skipping check_dump_command, so options->file can still be
        // null; a caller must look at help and version before using it. Words after --help are not
        // examined, while an error in an earlier word has already ended the parse.
        if (help_or_version(kind, &options->help, &options->version))
            return 0;
        int form = take_form(&walk, arg, options, &mode_given, err);
        if (form < 0)
            return -1;
        if (form > 0)
            continue;
        if (is_option(arg, "--sound")) {
            const char *path = option_value(&walk, "--sound");
            if (path == nullptr || path[0] == '\0')
                return usage_error(err, "mqdump", "option --sound needs the name of a WAV file", "");
            // A repeated --sound replaces the earlier name, unlike a repeated form, which is an
            // error.
            options->sound_path = path;
            continue;
        }
        if (std::strcmp(arg, "--json") == 0) {
            options->json = true;
            continue;
        }
        if (is_option(arg, "--frames")) {
            const char *range = take_frames_option(&walk, "mqdump", err, &options->first, &options->last);
            // No message is written here because take_frames_option was given err and the program
            // name to report with.
            if (range == nullptr)
                return -1;
            options->has_range = true;
            options->range_text = range;
            continue;
        }
        return usage_error(err, "mqdump", "unknown option ", arg);
    }
    return check_dump_command(&walk, options, err);
}

// True for a record the range covers. The defaults, first 0 and last -1, stand for the whole file,
// so callers can ask without testing has_range. The SVG drawing asks for both k and k + 1, so with
// 2:5 the link from record 5 to 6 is not drawn.
bool record_in_range(const DumpOptions *options, long k)
{
    return in_record_range(options->first, options->last, k);
}

// Parsing the mqdump command line: long options in any order before "--",
// one form option at most, exactly one file.
#include "mqdump/options.h"

#include <cstring>

#include "toolkit/option_words.h"
#include "toolkit/record_range.h"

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

static bool set_mode(DumpOptions *options, DumpMode mode, bool *mode_given)
{
    if (*mode_given)
        return false;
    *mode_given = true;
    options->mode = mode;
    return true;
}

static const char *form_conflict(const DumpOptions *options)
{
    if (options->mode == DUMP_SDIF)
        return "--sdif cannot be given with another form";
    if (options->mode == DUMP_HTML)
        return "--html cannot be given with another form";
    return "only one of --header, --stats, --check, --csv and --svg may be given";
}

int parse_dump_options(int argc, char **argv, DumpOptions *options, FILE *err)
{
    static const struct {
        const char *name;
        DumpMode mode;
    } plain_modes[] = {{"--header", DUMP_HEADER}, {"--stats", DUMP_STATS}, {"--check", DUMP_CHECK}, {"--csv", DUMP_CSV}};
    bool mode_given = false;
    WordWalk walk = {argc, argv};
    const char *arg = nullptr;
    for (WordKind kind; (kind = next_option(&walk, &arg)) != WORD_END;) {
        if (help_or_version(kind, &options->help, &options->version))
            return 0;
        bool known = false;
        for (const auto &m : plain_modes) {
            if (std::strcmp(arg, m.name) == 0) {
                if (!set_mode(options, m.mode, &mode_given))
                    return usage_error(err, "mqdump", form_conflict(options), "");
                known = true;
            }
        }
        if (known)
            continue;
        if (is_option(arg, "--svg")) {
            const char *path = option_value(&walk, "--svg");
            if (path == nullptr || path[0] == '\0')
                return usage_error(err, "mqdump", "option --svg needs the name of the SVG file to write", "");
            if (!set_mode(options, DUMP_SVG, &mode_given))
                return usage_error(err, "mqdump", form_conflict(options), "");
            options->svg_path = path;
            continue;
        }
        if (is_option(arg, "--sdif")) {
            const char *path = option_value(&walk, "--sdif");
            if (path == nullptr || path[0] == '\0')
                return usage_error(err, "mqdump", "option --sdif needs the name of the SDIF file to write", "");
            if (!set_mode(options, DUMP_SDIF, &mode_given))
                return usage_error(err, "mqdump", "--sdif cannot be given with another form", "");
            options->sdif_path = path;
            continue;
        }
        if (is_option(arg, "--html")) {
            const char *path = option_value(&walk, "--html");
            if (path == nullptr || path[0] == '\0')
                return usage_error(err, "mqdump", "option --html needs the name of the HTML file to write", "");
            if (!set_mode(options, DUMP_HTML, &mode_given))
                return usage_error(err, "mqdump", "--html cannot be given with another form", "");
            options->html_path = path;
            continue;
        }
        if (is_option(arg, "--sound")) {
            const char *path = option_value(&walk, "--sound");
            if (path == nullptr || path[0] == '\0')
                return usage_error(err, "mqdump", "option --sound needs the name of a WAV file", "");
            options->sound_path = path;
            continue;
        }
        if (std::strcmp(arg, "--json") == 0) {
            options->json = true;
            continue;
        }
        if (is_option(arg, "--frames")) {
            const char *range = take_frames_option(&walk, "mqdump", err, &options->first, &options->last);
            if (range == nullptr)
                return -1;
            options->has_range = true;
            options->range_text = range;
            continue;
        }
        return usage_error(err, "mqdump", "unknown option ", arg);
    }
    if (walk.operand_count == 0)
        return usage_error(err, "mqdump", "no MQ file given", "");
    if (walk.operand_count > 1)
        return usage_error(err, "mqdump", "only one MQ file may be given", "");
    options->file = walk.operands[0];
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

bool record_in_range(const DumpOptions *options, long k)
{
    return in_record_range(options->first, options->last, k);
}

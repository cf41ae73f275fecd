// Parsing the mqdump command line: long options in any order before "--",
// one form option at most, exactly one file.
#include "mqdump/options.h"

#include <cstring>

void print_dump_usage(FILE *stream)
{
    std::fputs("usage: mqdump [--header | --stats | --check | --csv | --svg OUT.svg] [--frames FIRST:LAST] FILE.mq\n"
               "       mqdump [--header | --stats | --check] --json FILE.mq\n"
               "       mqdump --sdif OUT.sdif FILE.mq\n"
               "\n"
               "Shows what an MQ file written by trackweld holds.\n"
               "\n"
               "  (no option)          the header, then every frame record and its peaks\n"
               "  --header             the header alone\n"
               "  --stats              record, peak and track counts, track lengths in frames,\n"
               "                       frequency range, largest amplitude, duration\n"
               "  --check              validate the file: each problem with its record and\n"
               "                       peak, then a one-line verdict\n"
               "  --csv                one row per peak:\n"
               "                       frame,position,amp,freq,phase,link,track,time\n"
               "  --svg OUT.svg        draw the tracks into the SVG picture OUT.svg\n"
               "  --json               the header and the --stats figures as one JSON document;\n"
               "                       with --header the header alone, with --check the\n"
               "                       problems as a list and the verdict\n"
               "  --sdif OUT.sdif      write the tracks as the SDIF file OUT.sdif: one 1TRC\n"
               "                       frame per record, one row per peak of nonzero amplitude\n"
               "  --frames FIRST:LAST  only records FIRST to LAST (numbered from 0; either end\n"
               "                       may be left out) in the dump, --csv and --svg\n"
               "  --help               show this text\n"
               "  --version            show the version\n"
               "\n"
               "Exit status: 0 on success (for --check: the file is sound), 1 when --check\n"
               "finds a problem, 2 for a usage error or a file that cannot be read as MQ.\n",
               stream);
}

static int usage_error(FILE *err, const char *message, const char *detail)
{
    std::fprintf(err, "mqdump: %s%s\nTry 'mqdump --help' for more information.\n", message, detail);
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
static int parse_range(const char *text, DumpOptions *options)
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
    options->range_text = text;
    return 0;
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
    return "only one of --header, --stats, --check, --csv and --svg may be given";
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

int parse_dump_options(int argc, char **argv, DumpOptions *options, FILE *err)
{
    static const struct {
        const char *name;
        DumpMode mode;
    } plain_modes[] = {{"--header", DUMP_HEADER}, {"--stats", DUMP_STATS}, {"--check", DUMP_CHECK}, {"--csv", DUMP_CSV}};
    bool mode_given = false;
    bool options_done = false;
    int files = 0;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (options_done || arg[0] != '-' || arg[1] == '\0') {
            if (++files == 1)
                options->file = arg;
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
        bool known = false;
        for (const auto &m : plain_modes) {
            if (std::strcmp(arg, m.name) == 0) {
                if (!set_mode(options, m.mode, &mode_given))
                    return usage_error(err, form_conflict(options), "");
                known = true;
            }
        }
        if (known)
            continue;
        if (is_option(arg, "--svg")) {
            const char *path = option_value(argc, argv, &i, "--svg");
            if (path == nullptr || path[0] == '\0')
                return usage_error(err, "option --svg needs the name of the SVG file to write", "");
            if (!set_mode(options, DUMP_SVG, &mode_given))
                return usage_error(err, form_conflict(options), "");
            options->svg_path = path;
            continue;
        }
        if (is_option(arg, "--sdif")) {
            const char *path = option_value(argc, argv, &i, "--sdif");
            if (path == nullptr || path[0] == '\0')
                return usage_error(err, "option --sdif needs the name of the SDIF file to write", "");
            if (!set_mode(options, DUMP_SDIF, &mode_given))
                return usage_error(err, "--sdif cannot be given with another form", "");
            options->sdif_path = path;
            continue;
        }
        if (std::strcmp(arg, "--json") == 0) {
            options->json = true;
            continue;
        }
        if (is_option(arg, "--frames")) {
            const char *range = option_value(argc, argv, &i, "--frames");
            if (range == nullptr)
                return usage_error(err, "option --frames needs a range FIRST:LAST", "");
            if (parse_range(range, options) != 0)
                return usage_error(err, "invalid record range for --frames: ", range);
            continue;
        }
        return usage_error(err, "unknown option ", arg);
    }
    if (files == 0)
        return usage_error(err, "no MQ file given", "");
    if (files > 1)
        return usage_error(err, "only one MQ file may be given", "");
    if (options->json) {
        if (options->mode == DUMP_TEXT || options->mode == DUMP_STATS)
            options->mode = DUMP_JSON;
        else if (options->mode != DUMP_HEADER && options->mode != DUMP_CHECK)
            return usage_error(err, "--json applies only to --header, --stats and --check", "");
    }
    if (options->has_range && options->mode != DUMP_TEXT && options->mode != DUMP_CSV && options->mode != DUMP_SVG)
        return usage_error(err, "--frames applies only to the record dump, --csv and --svg", "");
    return 0;
}

bool record_in_range(const DumpOptions *options, long k)
{
    return k >= options->first && (options->last < 0 || k <= options->last);
}

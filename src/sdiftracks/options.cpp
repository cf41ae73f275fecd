// Parsing the sdiftracks command line: long options in any order before
// "--" (values as "--name VALUE" or "--name=VALUE"), then the file names.
#include "sdiftracks/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

void print_tracks_usage(FILE *stream)
{
    std::fputs("usage: sdiftracks [--stream ID] [--hop SECONDS] IN.sdif OUT.sdif\n"
               "       sdiftracks --info IN.sdif\n"
               "\n"
               "Brings the SDIF track files of analysis programs to the layout trackweld\n"
               "reads: 1TRC frames only, one stream, rows in rising frequency.\n"
               "\n"
               "  --stream ID     take the track frames of stream ID (default: the first\n"
               "                  stream that holds track frames)\n"
               "  --hop SECONDS   resample every partial on the grid SECONDS, 2 x SECONDS,\n"
               "                  ... (RBEP files always are; their default hop is the\n"
               "                  median spacing of each partial's breakpoints)\n"
               "  --info          describe IN.sdif and what sdiftracks would do with it\n"
               "  --help          show this text\n"
               "  --version       show the version\n"
               "\n"
               "Track frames are 1TRC, 1HRM and RBEP; every other frame and matrix is\n"
               "passed over and counted.\n"
               "\n"
               "Exit status: 0 on success, 2 for a usage error, an input that is not a\n"
               "whole SDIF file or holds no track frames, or an output that cannot be\n"
               "written.\n",
               stream);
}

static int usage_error(FILE *err, const char *message, const char *detail)
{
    std::fprintf(err, "sdiftracks: %s%s\nTry 'sdiftracks --help' for more information.\n", message, detail);
    return -1;
}

static bool is_option(const char *arg, const char *name)
{
    size_t n = std::strlen(name);
    return std::strncmp(arg, name, n) == 0 && (arg[n] == '\0' || arg[n] == '=');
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

// A stream ID: a decimal integer of 32 bits, with an optional minus sign.
static int parse_stream_id(const char *text, int32_t *value)
{
    if (text[0] == '\0')
        return -1;
    char *end = nullptr;
    errno = 0;
    long long n = std::strtoll(text, &end, 10);
    if (*end != '\0' || errno != 0 || n < INT32_MIN || n > INT32_MAX || text[0] == ' ' || text[0] == '+')
        return -1;
    *value = static_cast<int32_t>(n);
    return 0;
}

// A hop: a finite number of seconds above 0.
static int parse_hop(const char *text, double *value)
{
    if (text[0] == '\0' || text[0] == ' ')
        return -1;
    char *end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    if (*end != '\0' || errno != 0 || !std::isfinite(v) || !(v > 0.0))
        return -1;
    *value = v;
    return 0;
}

int parse_tracks_options(int argc, char **argv, TracksOptions *options, FILE *err)
{
    const char *files[2] = {nullptr, nullptr};
    int file_count = 0;
    bool options_done = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (options_done || arg[0] != '-' || arg[1] == '\0') {
            if (file_count < 2)
                files[file_count] = arg;
            file_count++;
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_done = true;
        } else if (std::strcmp(arg, "--help") == 0) {
            options->help = true;
            return 0;
        } else if (std::strcmp(arg, "--version") == 0) {
            options->version = true;
            return 0;
        } else if (std::strcmp(arg, "--info") == 0) {
            options->info = true;
        } else if (is_option(arg, "--stream")) {
            const char *value = option_value(argc, argv, &i, "--stream");
            if (value == nullptr)
                return usage_error(err, "option --stream needs a stream ID", "");
            if (parse_stream_id(value, &options->stream_id) != 0)
                return usage_error(err, "invalid stream ID for --stream: ", value);
            options->stream_given = true;
        } else if (is_option(arg, "--hop")) {
            const char *value = option_value(argc, argv, &i, "--hop");
            if (value == nullptr)
                return usage_error(err, "option --hop needs a number of seconds", "");
            if (parse_hop(value, &options->hop) != 0)
                return usage_error(err, "invalid hop for --hop (seconds above 0): ", value);
            options->hop_given = true;
        } else {
            return usage_error(err, "unknown option ", arg);
        }
    }
    if (options->info) {
        if (file_count != 1)
            return usage_error(err, file_count == 0 ? "no SDIF file given" : "--info takes one SDIF file", "");
        options->in = files[0];
        return 0;
    }
    if (file_count < 2)
        return usage_error(err, file_count == 0 ? "no SDIF files given" : "no output file given", "");
    if (file_count > 2)
        return usage_error(err, "too many file names", "");
    options->in = files[0];
    options->out = files[1];
    return 0;
}

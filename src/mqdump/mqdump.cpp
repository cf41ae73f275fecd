// The mqdump run sequence. The whole file is read before anything is shown.
// A file whose records stop short is still shown as far as it reads whole,
// and the run then ends with MQDUMP_FAILED after saying where it stopped.
#include "mqdump/mqdump.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "mqdump/check.h"
#include "mqdump/csv.h"
#include "mqdump/mq_reader.h"
#include "mqdump/options.h"
#include "mqdump/stats.h"
#include "mqdump/svg.h"
#include "mqdump/text_dump.h"
#include "version.h"

static bool same_file(const char *a, const char *b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

// The SVG file is written only once the MQ file has been read, and never
// over it.
static int write_svg_file(const MqFile *file, const DumpOptions *options, FILE *err)
{
    if (same_file(options->svg_path, options->file)) {
        std::fprintf(err, "mqdump: %s: will not write the picture over the MQ file\n", options->svg_path);
        return MQDUMP_FAILED;
    }
    FILE *svg = std::fopen(options->svg_path, "wb");
    if (svg == nullptr) {
        std::fprintf(err, "mqdump: %s: %s\n", options->svg_path, std::strerror(errno));
        return MQDUMP_FAILED;
    }
    write_svg(svg, file, options, options->file);
    bool failed = std::ferror(svg) != 0;
    failed = std::fclose(svg) != 0 || failed;
    if (failed) {
        std::fprintf(err, "mqdump: %s: write error\n", options->svg_path);
        return MQDUMP_FAILED;
    }
    return MQDUMP_OK;
}

static int show(const MqFile *file, const DumpOptions *options, FILE *out, FILE *err)
{
    switch (options->mode) {
    case DUMP_HEADER:
        print_header(out, file);
        return MQDUMP_OK;
    case DUMP_CHECK:
        if (file->ending == RECORDS_END_READ_ERROR)
            break;
        return check_mq_file(out, file, options->file) == 0 ? MQDUMP_OK : MQDUMP_PROBLEMS;
    case DUMP_TEXT:
        print_header(out, file);
        print_records(out, file, options);
        break;
    case DUMP_STATS:
        print_stats(out, file);
        break;
    case DUMP_CSV:
        print_csv(out, file, options);
        break;
    case DUMP_SVG:
        if (write_svg_file(file, options, err) != MQDUMP_OK)
            return MQDUMP_FAILED;
        break;
    }
    if (file->ending == RECORDS_END_CLEAN)
        return MQDUMP_OK;
    std::fflush(out);
    std::fprintf(err, "mqdump: %s: ", options->file);
    print_records_ending(err, file);
    std::fputc('\n', err);
    return MQDUMP_FAILED;
}

static int read_and_show(const DumpOptions *options, FILE *out, FILE *err)
{
    FILE *stream = std::fopen(options->file, "rb");
    if (stream == nullptr) {
        std::fprintf(err, "mqdump: %s: %s\n", options->file, std::strerror(errno));
        return MQDUMP_FAILED;
    }
    MqFile file;
    int read = read_mq_file(stream, &file);
    std::fclose(stream);
    int status;
    if (read != 0) {
        std::fprintf(err, "mqdump: %s: not readable as an MQ file: ", options->file);
        print_header_fault(err, &file);
        std::fputc('\n', err);
        status = MQDUMP_FAILED;
    } else {
        status = show(&file, options, out, err);
    }
    free_mq_file(&file);
    return status;
}

int run_mqdump(int argc, char **argv, FILE *out, FILE *err)
{
    DumpOptions options;
    if (parse_dump_options(argc, argv, &options, err) != 0)
        return MQDUMP_FAILED;
    int status = MQDUMP_OK;
    if (options.help)
        print_dump_usage(out);
    else if (options.version)
        std::fprintf(out, "mqdump %s\n", TRACKWELD_VERSION);
    else
        status = read_and_show(&options, out, err);
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err, "mqdump: write error on standard output\n");
        return MQDUMP_FAILED;
    }
    return status;
}

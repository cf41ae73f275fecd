// The mqdump run sequence. The header is read first, and a file whose header
// does not read is refused before anything is shown. The records are then
// walked one at a time: a file whose records stop short is still shown on
// standard output as far as it reads whole, and the run then ends with
// TOOL_FAILED after saying where it stopped; a file output (--svg, --html,
// --sdif) is not written from it at all. A --frames range that ends before
// the records stop asks only for whole records: it is shown, and the run
// succeeds. Forms that must know the record count before they show
// anything (--svg, --html, a --frames range) read the file through once
// beforehand; --check holds its problems until it knows it (check.cpp).
#include "mqdump/mqdump.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mqdump/check.h"
#include "mqdump/csv.h"
#include "mqdump/html_page.h"
#include "mqdump/json_out.h"
#include "mqdump/number_text.h"
#include "mqdump/options.h"
#include "mqdump/record_walk.h"
#include "mqdump/sdif_export.h"
#include "mqdump/stats.h"
#include "mqdump/svg.h"
#include "mqdump/text_dump.h"
#include "command_line/exit_status.h"
#include "command_line/option_words.h"
#include "output/output_file.h"
#include "output/same_file.h"
#include "output/standard_output.h"
#include "stream_buffer/stream_buffer.h"
#include "version.h"

// What a run shows its records from: the open MQ file and a walk over it.
struct DumpRun {
    const DumpOptions *options;
    FILE *out, *err;
    FILE *stream;
    std::vector<char> stream_buffer;   // the stream's, outliving it
    RecordWalk walk;
};

// A fresh walk from the file's start; its header read before.
static void restart_walk(DumpRun *run)
{
    close_walk(&run->walk);
    run->walk = RecordWalk();
    open_walk(&run->walk, run->stream);
}

// TOOL_OK when the records ended cleanly; otherwise says where they stop.
static int records_end_status(const DumpRun *run, RecordsEnding ending, const std::string &where)
{
    if (ending == RECORDS_END_CLEAN)
        return TOOL_OK;
    std::fflush(run->out);
    std::fprintf(run->err, "mqdump: %s: %s\n", run->options->file, where.c_str());
    return TOOL_FAILED;
}

static int walk_end_status(const DumpRun *run)
{
    return records_end_status(run, run->walk.reader.ending, records_ending_text(&run->walk.reader));
}

// True when every record the run shows read whole: the records end cleanly,
// or a --frames range ends before the first of them that does not read
// (whole counts those that do).
static bool shown_records_whole(const DumpOptions *options, RecordsEnding ending, long whole)
{
    return ending == RECORDS_END_CLEAN || (options->has_range && options->last >= 0 && options->last < whole);
}

// The second line of a file output refused for records that stop short:
// how many records read whole and, for the pictures, the range that draws
// them.
static void say_not_written(const DumpRun *run, const char *path, long whole, bool takes_range)
{
    if (whole == 0) {
        std::fprintf(run->err, "mqdump: %s: not written: no record reads whole\n", path);
        return;
    }
    const char *reads = whole == 1 ? "record reads" : "records read";
    if (!takes_range) {
        std::fprintf(run->err, "mqdump: %s: not written: %ld %s whole\n", path, whole, reads);
        return;
    }
    long first = run->options->first;
    const char *them = first > 0 ? "those of the range" : whole == 1 ? "it" : "them";
    std::fprintf(run->err, "mqdump: %s: not written: %ld %s whole, and --frames %ld:%ld draws %s\n", path, whole,
                 reads, first, whole - 1, them);
}

// A --frames range that selects no record of a file of records whole
// records is a usage error.
static int check_range(const DumpRun *run, long records, bool whole)
{
    const DumpOptions *options = run->options;
    if (!options->has_range || options->first < records)
        return TOOL_OK;
    std::string detail = std::string(options->file) + " holds " + std::to_string(records) + (whole ? " " : " whole ") +
                         (records == 1 ? "record" : "records");
    usage_error(run->err, "mqdump",
                ("--frames " + std::string(options->range_text) + " selects no record: ").c_str(), detail.c_str());
    return TOOL_FAILED;
}

// The dump and --csv: with a range, the records are counted first; the
// walk stops after the range, and the count tells how the file ends.
static int show_records(DumpRun *run)
{
    const DumpOptions *options = run->options;
    RecordCount count;
    if (options->has_range) {
        count = count_records(run->stream);
        if (check_range(run, count.records, count.ending == RECORDS_END_CLEAN) != TOOL_OK)
            return TOOL_FAILED;
        restart_walk(run);
    }
    if (options->mode == DUMP_CSV) {
        print_csv(run->out, &run->walk, options);
    } else {
        print_header(run->out, &run->walk.reader);
        print_records(run->out, &run->walk, options);
    }
    if (options->has_range)
        return shown_records_whole(options, count.ending, count.records)
                   ? TOOL_OK
                   : records_end_status(run, count.ending, count.ending_text);
    return walk_end_status(run);
}

static int show_stats(DumpRun *run)
{
    MqStats stats;
    gather_stats(&run->walk, &stats);
    if (run->options->mode == DUMP_JSON) {
        bool clean = run->walk.reader.ending == RECORDS_END_CLEAN;
        print_json_summary(run->out, run->options->file, &run->walk.reader, &stats,
                           clean ? "clean" : records_ending_text(&run->walk.reader));
    } else {
        print_stats(run->out, &stats);
    }
    return walk_end_status(run);
}

static int show_check(DumpRun *run)
{
    CheckOutcome outcome = check_mq_file(run->out, &run->walk, run->options->file, run->options->json);
    if (outcome.read_error)
        return records_end_status(run, RECORDS_END_READ_ERROR, outcome.read_error_text);
    return outcome.problems == 0 ? TOOL_OK : TOOL_PROBLEMS;
}

// Closes OUT's stream (every file mqdump writes appears only once whole,
// see output/output_file.h), then gives the file its name when every byte
// was written and, where the output is written as the records are read
// (judge_walk), the walk ended cleanly; else removes it. A failed write is
// told first: the records' ending means nothing once the output stopped
// the walk. The run's status after it.
static int finish_target(OutputFile *target, FILE *stream, bool judge_walk, const DumpRun *run, const char *path)
{
    if (close_output_stream(target, stream, run->err) != 0)
        return TOOL_FAILED;
    int status = judge_walk ? walk_end_status(run) : TOOL_OK;
    if (status != TOOL_OK) {
        discard_output_file(target);
        say_not_written(run, path, run->walk.reader.records_read, false);
    } else if (commit_output(target, run->err) != 0) {
        status = TOOL_FAILED;
    }
    return status;
}

// The SVG file is written only once the MQ file's header has been read and
// its records surveyed, and never over it; not at all when the records it
// would draw stop short.
static int show_svg(DumpRun *run)
{
    const DumpOptions *options = run->options;
    if (refuse_output_over_input(options->file, options->svg_path, "mqdump", "the picture over the MQ file",
                                 run->err) != 0)
        return TOOL_FAILED;
    PlotSurvey survey;
    survey_plot(&run->walk, options, &survey);
    RecordsEnding ending = run->walk.reader.ending;
    std::string where = records_ending_text(&run->walk.reader);
    if (check_range(run, survey.records, ending == RECORDS_END_CLEAN) != TOOL_OK)
        return TOOL_FAILED;
    if (!shown_records_whole(options, ending, survey.records)) {
        records_end_status(run, ending, where);
        say_not_written(run, options->svg_path, survey.records, true);
        return TOOL_FAILED;
    }
    OutputFile target;
    FILE *svg = open_output_stream(&target, options->svg_path, 0, "mqdump", "SVG picture", run->err);
    if (svg == nullptr)
        return TOOL_FAILED;
    restart_walk(run);
    errno = 0;
    write_svg(svg, &run->walk, &survey, options, options->file);
    return finish_target(&target, svg, false, run, options->svg_path);
}

static int show_sdif(DumpRun *run)
{
    const DumpOptions *options = run->options;
    if (refuse_output_over_input(options->file, options->sdif_path, "mqdump", "the SDIF file over the MQ file",
                                 run->err) != 0)
        return TOOL_FAILED;
    const AnalysisHeader *header = &run->walk.reader.header;
    if (!can_time_frames(header)) {
        char period[NUMBER_TEXT_SIZE];
        std::fprintf(run->err, "mqdump: %s: frame_period %s cannot give the SDIF frames their times\n", options->file,
                     float_text(header_float(header, HV_FRAME_PERIOD), period));
        return TOOL_FAILED;
    }
    OutputFile target;
    FILE *sdif = open_output_stream(&target, options->sdif_path, 0, "mqdump", "SDIF file", run->err);
    if (sdif == nullptr)
        return TOOL_FAILED;
    errno = 0;
    export_sdif(sdif, &run->walk);
    return finish_target(&target, sdif, true, run, options->sdif_path);
}

// The page: the --stats figures over the whole file, a survey of the range,
// then the page written from a third pass. Like the picture, it is not
// written when the records it would show stop short; a range that ends
// before they stop gives a page whose panel says where they do.
static int show_html(DumpRun *run)
{
    const DumpOptions *options = run->options;
    if (refuse_output_over_input(options->file, options->html_path, "mqdump", "the page over the MQ file",
                                 run->err) != 0 ||
        (options->sound_path != nullptr &&
         refuse_output_over_input(options->sound_path, options->html_path, "mqdump", "the page over the sound",
                                  run->err) != 0))
        return TOOL_FAILED;
    MqStats stats;
    gather_stats(&run->walk, &stats);
    RecordsEnding ending = run->walk.reader.ending;
    std::string where = records_ending_text(&run->walk.reader);
    if (check_range(run, stats.records, ending == RECORDS_END_CLEAN) != TOOL_OK)
        return TOOL_FAILED;
    if (!shown_records_whole(options, ending, stats.records)) {
        records_end_status(run, ending, where);
        say_not_written(run, options->html_path, stats.records, true);
        return TOOL_FAILED;
    }
    std::string summary = html_summary(options->file, &run->walk.reader, &stats,
                                       ending == RECORDS_END_CLEAN ? "clean" : where);
    restart_walk(run);
    PlotSurvey survey;
    survey_plot(&run->walk, options, &survey);
    restart_walk(run);
    Underlay underlay;
    if (options->sound_path != nullptr) {
        const AnalysisHeader *header = &run->walk.reader.header;
        double period = header_float(header, HV_FRAME_PERIOD);
        std::string why;
        if (!(std::isfinite(period) && period > 0.0))
            why = "the MQ header has no frame_period to place it by";
        long first = survey.first < 0 ? 0 : survey.first;
        long shown = survey.first < 0 ? 0 : survey.last - survey.first + 1;
        if (why.empty() && shown > 0 &&
            !make_underlay(options->sound_path, first, shown, period, html_view_top(&survey), &underlay, &why))
            why = why.empty() ? "cannot be read" : why;
        if (!why.empty()) {
            std::fprintf(run->err, "mqdump: %s: cannot make the underlay: %s\n", options->sound_path, why.c_str());
            return TOOL_FAILED;
        }
    }
    OutputFile target;
    FILE *page = open_output_stream(&target, options->html_path, 0, "mqdump", "page", run->err);
    if (page == nullptr)
        return TOOL_FAILED;
    errno = 0;
    write_html_page(page, &run->walk, &survey, options, options->file, summary,
                    options->sound_path != nullptr ? &underlay : nullptr);
    return finish_target(&target, page, false, run, options->html_path);
}

static int show(DumpRun *run)
{
    switch (run->options->mode) {
    case DUMP_HEADER:
        if (run->options->json)
            print_json_summary(run->out, run->options->file, &run->walk.reader, nullptr, "");
        else
            print_header(run->out, &run->walk.reader);
        return TOOL_OK;
    case DUMP_TEXT:
    case DUMP_CSV:
        return show_records(run);
    case DUMP_STATS:
    case DUMP_JSON:
        return show_stats(run);
    case DUMP_CHECK:
        return show_check(run);
    case DUMP_SVG:
        return show_svg(run);
    case DUMP_SDIF:
        return show_sdif(run);
    case DUMP_HTML:
        return show_html(run);
    }
    return TOOL_FAILED;
}

static int read_and_show(const DumpOptions *options, FILE *out, FILE *err)
{
    DumpRun run;
    run.options = options;
    run.out = out;
    run.err = err;
    run.stream = std::fopen(options->file, "rb");
    if (run.stream == nullptr) {
        std::fprintf(err, "mqdump: %s: %s\n", options->file, std::strerror(errno));
        return TOOL_FAILED;
    }
    give_stream_buffer(run.stream, &run.stream_buffer);
    const char *twice = options->mode == DUMP_CHECK ? "--check"
                        : options->mode == DUMP_SVG ? "--svg"
                        : options->mode == DUMP_HTML ? "--html"
                        : options->has_range && (options->mode == DUMP_TEXT || options->mode == DUMP_CSV) ? "--frames"
                                                    : nullptr;
    if (twice != nullptr && lseek(fileno(run.stream), 0, SEEK_CUR) < 0) {
        std::fprintf(err, "mqdump: %s: %s reads the file twice: give a file, not a pipe\n", options->file, twice);
        std::fclose(run.stream);
        return TOOL_FAILED;
    }
    int status;
    if (open_walk(&run.walk, run.stream) != 0) {
        std::fprintf(err, "mqdump: %s: ", options->file);
        print_header_fault(err, &run.walk.reader);
        std::fputc('\n', err);
        status = TOOL_FAILED;
    } else {
        status = show(&run);
    }
    close_walk(&run.walk);
    std::fclose(run.stream);
    return status;
}

int run_mqdump(int argc, char **argv, FILE *out, FILE *err)
{
    DumpOptions options;
    if (parse_dump_options(argc, argv, &options, err) != 0)
        return TOOL_FAILED;
    int status = TOOL_OK;
    if (options.help)
        print_dump_usage(out);
    else if (options.version)
        std::fprintf(out, "mqdump %s\n", TRACKWELD_VERSION);
    else
        status = read_and_show(&options, out, err);
    if (standard_output_written(out, err, "mqdump") != 0)
        return TOOL_FAILED;
    return status;
}

// The mqedit run sequence. Everything that can be refused is refused before
// the output exists: the command line, an output that would replace the
// input, an input whose header does not read, a record range beyond the
// file. The output is written under a temporary name and appears only once
// whole (output/output_file.h); its header goes first with the input's
// values and is written again once the records have given their figures,
// or, for an output written in place (a pipe), the records are walked once
// for the figures before anything is written.
#include "mqedit/mqedit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mqedit/edit_pass.h"
#include "mqedit/header_figures.h"
#include "mqedit/options.h"
#include "mqdump/record_walk.h"
#include "command_line/exit_status.h"
#include "output/output_file.h"
#include "output/same_file.h"
#include "output/standard_output.h"
#include "stream_buffer/stream_buffer.h"
#include "version.h"

namespace {

struct EditRun {
    EditOptions options;
    EditPlan plan;
    FILE *out = nullptr, *err = nullptr;
    FILE *input = nullptr;             // stdio reads only the header: the records go by block_input
    MqReader reader;                   // the header
    TrackChoice choice;
    OutputFile target;
    FILE *output = nullptr;
    bool output_is_standard_output = false;   // the summary then goes to err
    std::vector<char> output_buffer;
    EditTally tally;
};

int input_fault(const EditRun *run, const MqReader *reader, bool header)
{
    std::fprintf(run->err, "mqedit: %s: ", run->options.input);
    if (header)
        print_header_fault(run->err, reader);
    else
        print_records_ending(run->err, reader);
    std::fputc('\n', run->err);
    return -1;
}

int open_input(EditRun *run)
{
    const char *input = run->options.input;
    if (refuse_output_over_input(input, run->options.output, "mqedit", "over the input file", run->err) != 0)
        return -1;
    run->input = std::fopen(input, "rb");
    if (run->input == nullptr) {
        std::fprintf(run->err, "mqedit: %s: %s\n", input, std::strerror(errno));
        return -1;
    }
    if (lseek(fileno(run->input), 0, SEEK_CUR) < 0) {
        std::fprintf(run->err, "mqedit: %s: mqedit reads the MQ file more than once: give a file, not a pipe\n",
                     input);
        return -1;
    }
    if (open_mq_reader(&run->reader, run->input) != 0)
        return input_fault(run, &run->reader, true);
    return 0;
}

// The header's srate bounds the frequencies a transformation may reach, and
// its frame_period is the time the phases are carried over.
int check_header(EditRun *run)
{
    const AnalysisHeader *h = &run->reader.header;
    double srate = header_float(h, HV_SRATE), period = header_float(h, HV_FRAME_PERIOD);
    if (run->plan.changes_frequency && !(srate > 0 && std::isfinite(srate))) {
        std::fprintf(run->err, "mqedit: %s: the header's srate (%g) is no sample rate to bound the frequencies by\n",
                     run->options.input, srate);
        return -1;
    }
    if (run->plan.carry_phases && !(period > 0 && std::isfinite(period))) {
        std::fprintf(run->err, "mqedit: %s: the header's frame_period (%g) is no time between records\n",
                     run->options.input, period);
        return -1;
    }
    return 0;
}

int rewind_input(EditRun *run)
{
    if (std::fseek(run->input, 0, SEEK_SET) != 0) {
        std::fprintf(run->err, "mqedit: %s: %s\n", run->options.input, std::strerror(errno));
        return -1;
    }
    return 0;
}

// The survey, when a step looks at whole tracks; it also finds a file
// whose records stop short before any output exists.
int survey(EditRun *run)
{
    if (!plan_needs_survey(run->plan))
        return 0;
    MqReader failed;
    if (rewind_input(run) != 0)
        return -1;
    if (!survey_tracks(run->input, run->plan, &run->choice, &failed))
        return input_fault(run, &failed, false);
    return 0;
}

int open_output(EditRun *run)
{
    // The room asked for: the input's size, which a selection does not
    // pass and the ends added at cuts seldom do.
    struct stat st;
    double room = fstat(fileno(run->input), &st) == 0 ? static_cast<double>(st.st_size) : 0.0;
    run->output = open_output_stream(&run->target, run->options.output, room, "mqedit", "MQ file", run->err);
    if (run->output == nullptr)
        return -1;
    struct stat mine, standard;
    run->output_is_standard_output = fstat(fileno(run->output), &mine) == 0 && fstat(fileno(run->out), &standard) == 0 &&
                                     mine.st_dev == standard.st_dev && mine.st_ino == standard.st_ino;
    give_stream_buffer(run->output, &run->output_buffer);
    return 0;
}

// One edit pass to out (null: the figures only); 0 or -1 after the message.
int edit_pass(EditRun *run, FILE *out)
{
    MqReader failed;
    if (rewind_input(run) != 0)
        return -1;
    const AnalysisHeader *h = &run->reader.header;
    double period = static_cast<float>(header_float(h, HV_FRAME_PERIOD) * run->plan.stretch);
    const TrackChoice *choice = plan_needs_survey(run->plan) ? &run->choice : nullptr;
    if (!edit_records(run->input, run->plan, choice, header_float(h, HV_SRATE), period, out, &run->tally, &failed)) {
        if (run->tally.figures.too_full >= 0) {
            std::fprintf(run->err, "mqedit: %s: the record for input record %ld would hold more than %zu peaks\n",
                         run->options.output, run->tally.figures.too_full, MQ_MAX_PEAKS);
            return -1;
        }
        return input_fault(run, &failed, false);
    }
    return 0;
}

int check_range(EditRun *run)
{
    const EditPlan &plan = run->plan;
    long records = run->tally.records_in;
    if (!plan.no_records && plan.first < records)
        return 0;
    std::fprintf(run->err, "mqedit: --frames selects no record: %s holds %ld record%s\n", run->options.input,
                 records, records == 1 ? "" : "s");
    return -1;
}

int write_header(EditRun *run)
{
    if (write_analysis_header(run->output, &run->reader.header) != 0) {
        std::fprintf(run->err, "mqedit: %s: write error: %s\n", run->options.output, std::strerror(errno));
        return -1;
    }
    return 0;
}

int finish_output(EditRun *run)
{
    FILE *output = run->output;
    run->output = nullptr;
    return finish_output_stream(&run->target, output, run->err);
}

// The records, then the header with their figures.
int write_edit(EditRun *run)
{
    bool in_place = run->target.temp_path.empty();
    if (in_place) {
        if (edit_pass(run, nullptr) != 0 || check_range(run) != 0)
            return -1;
        set_header_figures(&run->reader.header, run->tally, run->plan);
        return write_header(run) == 0 && edit_pass(run, run->output) == 0 ? 0 : -1;
    }
    if (write_header(run) != 0 || edit_pass(run, run->output) != 0 || check_range(run) != 0)
        return -1;
    set_header_figures(&run->reader.header, run->tally, run->plan);
    if (std::fflush(run->output) != 0 || std::fseek(run->output, 0, SEEK_SET) != 0) {
        std::fprintf(run->err, "mqedit: %s: write error: %s\n", run->options.output, std::strerror(errno));
        return -1;
    }
    return write_header(run);
}

void print_summary(const EditRun *run)
{
    const EditTally &t = run->tally;
    const EditPlan &p = run->plan;
    std::string changed;
    if (p.changes_frequency)
        changed += "frequency";
    if (p.changes_level)
        changed += changed.empty() ? "level" : ", level";
    if (p.changes_time)
        changed += changed.empty() ? "time" : ", time";
    FILE *to = run->output_is_standard_output ? run->err : run->out;
    std::fprintf(to,
                 "mqedit: %s: %ld records, %ld peaks: %ld of %ld tracks kept, %ld dropped, %ld cut, %ld ended at "
                 "0 Hz or half the sample rate; changed: %s\n",
                 run->options.output, t.figures.records, t.figures.peaks, t.tracks_kept, t.tracks_in,
                 t.tracks_in - t.tracks_kept, t.tracks_cut, t.tracks_ended, changed.empty() ? "nothing" : changed.c_str());
}

int edit(EditRun *run)
{
    run->plan = make_edit_plan(run->options.steps);
    if (open_input(run) != 0 || check_header(run) != 0 || survey(run) != 0 || open_output(run) != 0)
        return -1;
    if (write_edit(run) != 0) {
        abandon_output_stream(&run->target, run->output);
        run->output = nullptr;
        return -1;
    }
    if (finish_output(run) != 0)
        return -1;
    print_summary(run);
    return standard_output_written(run->out, run->err, "mqedit");
}

int text_written(FILE *out, FILE *err)
{
    return standard_output_written(out, err, "mqedit") == 0 ? TOOL_OK : TOOL_FAILED;
}

} // namespace

int run_mqedit(int argc, char **argv, FILE *out, FILE *err)
{
    EditRun run;
    run.out = out;
    run.err = err;
    if (parse_edit_options(argc, argv, &run.options, err) != 0)
        return TOOL_FAILED;
    if (run.options.help) {
        print_edit_usage(out);
        return text_written(out, err);
    }
    if (run.options.version) {
        std::fprintf(out, "mqedit %s\n", TRACKWELD_VERSION);
        return text_written(out, err);
    }
    int result = edit(&run);
    close_mq_reader(&run.reader);
    if (run.input != nullptr)
        std::fclose(run.input);
    return result == 0 ? TOOL_OK : TOOL_FAILED;
}

// The run reads the input twice: the survey checks the whole file and
// decides how to write it before anything is written, then the second
// reading writes the frames as they come, so that memory is bounded by one
// frame (kept frames) or by the partials alive at one time (resampling).
// When the survey finds that the output would be the input's bytes, the
// second reading copies them whole instead.
#include "sdiftracks/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "sdif/sdif_writer.h"
#include "sdiftracks/chord_sequence.h"
#include "sdiftracks/info.h"
#include "sdiftracks/input_copy.h"
#include "sdiftracks/resample.h"
#include "sdiftracks/survey.h"
#include "command_line/exit_status.h"
#include "output/output_file.h"
#include "output/same_file.h"
#include "output/standard_output.h"
#include "stream_buffer/stream_buffer.h"
#include "version.h"

namespace
{

struct TracksRun {
    TracksOptions options;
    InputSurvey survey;
    TracksPlan plan;
    TracksCopyChoice *choice = nullptr;
    FILE *out = nullptr;     // standard output
    FILE *err = nullptr;     // standard error
    OutputFile target;       // the output, under a temporary name until complete
    FILE *output = nullptr;
    TrcFrameOut frames;   // writes to output
    std::vector<char> output_buffer;   // the output stream's buffer, outliving it
    std::vector<OutRow> grid_rows;   // the rows of the grid frame being written, their room kept
    RowFloors floors;
    RowCounts rows;   // rows written and dropped
    ResampleCounts resampled;
    ChordCounts chords;
    PassedOver passed;          // by the second reading
    int64_t frames_by_matrices = 0;
    int64_t frames_added = 0;   // empty frames at missing grid points
    int64_t frames_written = 0;
};

// Every helper here returns 0, or -1 once it has failed through fail:
// the message said and the output abandoned.
int fail(TracksRun *run, const std::string &message)
{
    std::fprintf(run->err, "sdiftracks: %s\n", message.c_str());
    abandon_output_stream(&run->target, run->output);
    run->output = nullptr;
    return -1;
}

std::string system_text(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

// A write to the output failed: errno says why.
int write_failed(TracksRun *run)
{
    return fail(run, system_text(std::string(run->options.out) + ": write error"));
}

// Refuses an output that is the input or neither a regular file nor a
// directory (which the output policy refuses in its own words).
int check_output_path(TracksRun *run)
{
    const char *in = run->options.in, *out = run->options.out;
    struct stat out_stat;
    if (stat(out, &out_stat) != 0)
        return 0;
    if (same_file(in, out))
        return fail(run, std::string(out) + ": the output would replace the input " + in);
    if (!S_ISREG(out_stat.st_mode) && !S_ISDIR(out_stat.st_mode))
        return fail(run, std::string(out) + ": not a regular file");
    return 0;
}

// Creates the output under a temporary name beside OUT (see
// output/output_file.h), refused before anything is written when its file
// system cannot hold it.
int create_output(TracksRun *run)
{
    return open_checked_output(&run->target, run->options.out, output_size_bound(&run->survey, &run->plan),
                               "sdiftracks", "SDIF file", run->err);
}

// The output created, and its stream opened with the file header written.
int open_output(TracksRun *run)
{
    run->output = open_output_stream(&run->target, run->options.out, output_size_bound(&run->survey, &run->plan),
                                     "sdiftracks", "SDIF file", run->err);
    if (run->output == nullptr)
        return -1;
    give_stream_buffer(run->output, &run->output_buffer);
    if (write_sdif_file_header(run->output) != 0)
        return write_failed(run);
    run->frames.stream = run->output;
    run->frames.stream_id = run->survey.stream_id;
    return 0;
}

int write_frame(TracksRun *run, double time, std::vector<OutRow> *rows)
{
    drop_rows_below(rows, &run->floors, &run->rows);
    clean_rows(rows, &run->rows);
    if (put_trc_rows(&run->frames, time, rows->data(), rows->size()) != 0)
        return write_failed(run);
    run->frames_written++;
    return 0;
}

// A kept frame whose rows, as read, are what the output holds: one matrix
// of float32 rows that no floor or cleaning touches goes out as it came.
// 1 when written so, 0 when the rows must go the long way, -1 on a failure.
int write_rows_as_read(TracksRun *run, double time, const TrackInput *input)
{
    const size_t count = static_cast<size_t>(input->data_matrix.rows);
    if (!input->rows_as_read || run->floors.amp_given ||
        !rows_need_no_cleaning(input->data.data(), count, run->floors.freq_given ? run->floors.freq : 0.0))
        return 0;
    if (put_trc_rows_as_read(&run->frames, time, input->data.data(), count) != 0)
        return write_failed(run);
    run->rows.rows_read += static_cast<int64_t>(count);
    run->rows.rows_written += static_cast<int64_t>(count);
    run->frames_written++;
    return 1;
}

// Writes grid frame k, holding back empty ones until a frame with rows
// follows them, so that the output ends on its last row.
int put_grid_frame(TracksRun *run, double hop, int64_t k, std::vector<OutRow> *rows, int64_t *empty_since)
{
    if (rows->empty()) {
        if (*empty_since == 0)
            *empty_since = k;
        return 0;
    }
    if (*empty_since != 0) {
        std::vector<OutRow> none;
        for (int64_t e = *empty_since; e < k; e++)
            if (write_frame(run, static_cast<double>(e) * hop, &none) != 0)
                return -1;
        *empty_since = 0;
    }
    return write_frame(run, static_cast<double>(k) * hop, rows);
}

// Gives every grid frame that is final.
int write_final_grid_frames(TracksRun *run, Resampler *r, bool at_end, int64_t *empty_since)
{
    int64_t k;
    std::vector<OutRow> &rows = run->grid_rows;
    while (next_grid_frame(r, at_end, &k, &rows) == 1)
        if (put_grid_frame(run, r->hop, k, &rows, empty_since) != 0)
            return -1;
    return 0;
}

// Gives the chord grid's frames before time, or all when at_end.
int write_chord_frames(TracksRun *run, ChordGrid *g, double before, bool at_end, int64_t *empty_since)
{
    int64_t k;
    std::vector<OutRow> rows;
    while (next_chord_grid_frame(g, before, at_end, &k, &rows) == 1)
        if (put_grid_frame(run, g->hop, k, &rows, empty_since) != 0)
            return -1;
    return 0;
}

void out_rows_of(const std::vector<TrackRow> &rows, std::vector<OutRow> *out)
{
    out->resize(rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        const TrackRow &r = rows[i];
        (*out)[i] = {static_cast<float>(r.index), static_cast<float>(r.freq), static_cast<float>(r.amp),
                     static_cast<float>(r.phase)};
    }
}

// The kept frame at time, of rows as read by input (left in its data when
// it has them there alone).
int write_kept_rows(TracksRun *run, double time, const TrackInput *input, TrackKind kind,
                    std::vector<TrackRow> *rows, std::vector<OutRow> *out)
{
    if (input->rows_as_read && rows->empty()) {
        const int as_read = write_rows_as_read(run, time, input);
        if (as_read != 0)
            return as_read == 1 ? 0 : -1;
        rows_of_data(input, time, kind, rows);
    }
    out_rows_of(*rows, out);
    return write_frame(run, time, out);
}

// A kept frame: at its own time, or at its point of the grid k x step with
// an empty frame at each point missing before it.
int write_kept_frame(TracksRun *run, double time, const TrackInput *input, TrackKind kind,
                     std::vector<TrackRow> *rows, std::vector<OutRow> *out, int64_t *next_k)
{
    const TracksPlan &plan = run->plan;
    if (!plan.regrid)
        return write_kept_rows(run, time, input, kind, rows, out);
    const int64_t k = std::max(*next_k, grid_point(&run->survey.grid, plan.step, time) + 1);
    std::vector<OutRow> none;
    for (; *next_k < k; ++*next_k, run->frames_added++)
        if (write_frame(run, static_cast<double>(*next_k) * plan.step, &none) != 0)
            return -1;
    *next_k = k + 1;
    return write_kept_rows(run, static_cast<double>(k) * plan.step, input, kind, rows, out);
}

int write_tracks(TracksRun *run, FILE *input_stream)
{
    TrackInput input;
    input.stream_known = true;
    input.stream_id = run->survey.stream_id;
    // Chord frames are read as the survey read them, also where they are
    // passed over, so that what is passed over is counted as it counted.
    input.take_chords = true;
    input.chord_stream_known = run->plan.chords || run->options.stream_given;
    input.chord_stream_id = run->plan.chords ? run->survey.stream_id : run->options.stream_id;
    input.rows_left_in_data = !run->plan.chords && !run->plan.resample;
    if (open_track_input(&input, input_stream) != 0)
        return fail(run, std::string(run->options.in) + ": " + input.scan.fault);
    Resampler resampler;
    ChordGrid chords;
    const TracksPlan &plan = run->plan;
    if (plan.chords)
        start_chord_grid(&chords, plan.hop, plan.last_k);
    else if (plan.resample)
        start_resampler(&resampler, plan.hop, plan.last_k, plan.breakpoint_based, plan.lag, plan.close_after);
    int64_t empty_since = 0, next_k = 1;
    SdifScanFrame frame;
    TrackKind kind;
    std::vector<TrackRow> rows;
    std::vector<OutRow> out_rows;
    int got;
    while ((got = next_track_frame(&input, &frame, &kind, &rows)) == 1) {
        if (kind == TRACK_1MRK && !plan.chords)
            continue;   // counted as passed over by the plan
        if (plan.chords) {
            if (kind != TRACK_1MRK || !chord_frame_in_order(&chords, frame.time))
                continue;
            if (write_chord_frames(run, &chords, frame.time, false, &empty_since) != 0)
                return -1;
            take_chord_frame(&chords, frame.time, input.chord_begins, input.chord_ends, rows);
        } else if (plan.resample) {
            resample_frame(&resampler, frame.time, rows);
            if (write_final_grid_frames(run, &resampler, false, &empty_since) != 0)
                return -1;
        } else if (write_kept_frame(run, frame.time, &input, kind, &rows, &out_rows, &next_k) != 0) {
            return -1;
        }
    }
    if (got != 0)
        return fail(run, std::string(run->options.in) + ": " + input.scan.fault);
    if (plan.chords) {
        if (write_chord_frames(run, &chords, 0.0, true, &empty_since) != 0)
            return -1;
        run->chords = chords.counts;
    } else if (plan.resample) {
        if (write_final_grid_frames(run, &resampler, true, &empty_since) != 0)
            return -1;
        run->resampled = resampler.counts;
    }
    run->passed = planned_passed_over(&run->survey, &input.passed, &run->plan);
    run->frames_by_matrices = input.scan.frames_by_matrices;
    return 0;
}

// True when the output is the input's bytes: the survey found them as the
// output would write them, and the plan keeps every frame as it is read,
// nothing dropped below a floor (the survey found no row below the
// default --min-freq in such a file).
bool output_is_input(const TracksRun *run)
{
    const TracksPlan &plan = run->plan;
    return run->choice->copy_allowed && run->survey.bytes_as_output && !plan.chords && !plan.resample &&
        !plan.regrid && !run->floors.amp_given;
}

// The output as the input's bytes, copied whole from stream, and what the
// summary tells of the frames as they would have been written one by one.
int copy_input(TracksRun *run, FILE *stream)
{
    if (create_output(run) != 0)
        return -1;
    const int fd = run->target.fd;
    run->target.fd = -1;
    const InputCopyResult copied = copy_input_bytes(fileno(stream), fd, run->survey.bytes, true);
    const int saved = errno;
    if (copied != INPUT_COPIED) {
        close(fd);
        errno = saved;
    }
    const std::string in = run->options.in;
    switch (copied) {
    case INPUT_COPIED:
        break;
    case INPUT_COPY_READ_FAILED:
        return fail(run, system_text(in));
    case INPUT_COPY_WRITE_FAILED:
        return write_failed(run);
    case INPUT_COPY_SHORTER:
    case INPUT_COPY_LONGER:
        return fail(run, in + ": changed while sdiftracks read it: " + std::to_string(run->survey.bytes) +
                             " bytes at first, now " + (copied == INPUT_COPY_SHORTER ? "fewer" : "more"));
    }
    if (close(fd) != 0)
        return write_failed(run);
    run->choice->copied = true;
    run->rows.rows_read = run->survey.breakpoints;
    run->rows.rows_written = run->survey.breakpoints;
    run->frames_written = run->survey.frames;
    run->passed = planned_passed_over(&run->survey, &run->survey.passed, &run->plan);
    run->frames_by_matrices = run->survey.frames_by_matrices;
    return 0;
}

// What the run dropped, as "3 rows of ..., 2 breakpoints ...", or "".
std::string dropped_text(const TracksRun *run)
{
    std::string dropped;
    auto add = [&dropped](int64_t n, const char *one, const char *many, const std::string &what) {
        if (n > 0)
            dropped += (dropped.empty() ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? one : many) + " " + what;
    };
    char floor[96];
    add(run->rows.bad_freq, "row", "rows", "of non-finite or non-positive frequency");
    add(run->rows.equal_freq, "row", "rows", "of an equal frequency (the louder kept)");
    std::snprintf(floor, sizeof floor, "below --min-freq %g Hz", run->options.min_freq);
    add(run->rows.below_freq, "row", "rows", floor);
    std::snprintf(floor, sizeof floor, "below --min-amp %g dB (amplitude %g)", run->options.min_amp, run->floors.amp);
    add(run->rows.below_amp, "row", "rows", floor);
    add(run->resampled.unusable, "breakpoint", "breakpoints", "of non-finite values or non-positive frequency");
    add(run->resampled.out_of_order, "breakpoint", "breakpoints", "not after the last of its partial");
    add(run->resampled.late, "breakpoint", "breakpoints", "behind frames already written");
    add(run->chords.unusable, "chord row", "chord rows", "of non-finite values or non-positive frequency");
    add(run->chords.sounding, "chord row", "chord rows", "of a partial already sounding");
    add(run->chords.without_values, "index", "indices", "begun without a row");
    add(run->chords.out_of_order, "chord frame", "chord frames", "out of time order");
    return dropped;
}

// A run that read rows and would write none fails: an output of no row
// holds nothing of its input.
int refuse_output_without_rows(TracksRun *run)
{
    const int64_t read = survey_rows(&run->survey);
    if (run->rows.rows_written > 0 || read == 0)
        return 0;
    char grid[80] = "";
    if (run->plan.resample)
        std::snprintf(grid, sizeof grid, " on the grid of hop %g s", run->plan.hop);
    const std::string dropped = dropped_text(run);
    return fail(run,
                std::string(run->options.in) + ": nothing to write: no row is left" + grid + " of the " +
                    std::to_string(read) + " read (dropped: " + (dropped.empty() ? "nothing" : dropped) + ")");
}

void print_summary(TracksRun *run)
{
    const InputSurvey &s = run->survey;
    const TracksPlan &plan = run->plan;
    FILE *out = run->out;
    std::fprintf(out, "%s: %s frames of stream %" PRId32, run->options.in, track_frame_counts(&s).c_str(), s.stream_id);
    if (plan.chords) {
        std::fprintf(out, ", a chord sequence of %" PRId64 " chords and %" PRId64
                          " partials, given on the grid of hop %.6f s\n",
                     run->chords.chords, run->chords.partials, plan.hop);
    } else if (plan.resample) {
        const ResampleCounts &c = run->resampled;
        std::fprintf(out, ", %" PRId64 " breakpoints in %" PRId64 " partials, resampled on the grid of hop %.6f s%s\n",
                     c.breakpoints, c.partials, plan.hop,
                     plan.no_grid ? " (the median frame step: the frames lie on no regular grid)" : "");
    } else if (plan.regrid) {
        std::fprintf(out, " kept on the grid of step %.6f s, ", plan.step);
        if (plan.shifted)
            std::fprintf(out, "shifted by %.6f s, ", plan.step - plan.t0);
        std::fprintf(out,
                     "%" PRId64 " empty frames added at missing grid points, rows sorted by frequency in %" PRId64
                     " of them\n",
                     run->frames_added, run->rows.frames_reordered);
    } else {
        std::fprintf(out, " kept, rows sorted by frequency in %" PRId64 " of them\n", run->rows.frames_reordered);
    }
    std::fprintf(out, "passed over: %s\n", passed_over_text(&run->passed).c_str());
    if (run->frames_by_matrices > 0)
        std::fprintf(out, "%s\n", by_matrices_text(run->frames_by_matrices).c_str());
    const std::string dropped = dropped_text(run);
    std::fprintf(out, "dropped: %s\n", dropped.empty() ? "nothing" : dropped.c_str());
    std::fprintf(out, "wrote %s: %" PRId64 " 1TRC frames, %" PRId64 " rows\n", run->options.out, run->frames_written,
                 run->rows.rows_written);
}

// The input is read by the SDIF scan in large blocks of its own, so that
// its matrices are decoded where they lie; a stdio buffer too would only
// copy every byte once more.
static void unbuffered_input(FILE *stream)
{
    std::setvbuf(stream, nullptr, _IONBF, 0);
}

// The first reading: the survey of the input, and its plan when one can be
// made. 0 with *planned saying whether it was (*fault why not); -1 after
// the message when the input cannot be read or surveyed (for --info, only
// when it cannot be read: a file it cannot convert is still described).
int survey_and_plan(TracksRun *run, bool *surveyed, bool *planned, std::string *fault)
{
    const char *in = run->options.in;
    FILE *stream = std::fopen(in, "rb");
    if (stream == nullptr)
        return fail(run, system_text(in));
    // A conversion reads its input twice: a pipe cannot be.
    struct stat in_stat;
    if (!run->options.info && (fstat(fileno(stream), &in_stat) != 0 || !S_ISREG(in_stat.st_mode))) {
        std::fclose(stream);
        return fail(run, std::string(in) + ": not a regular file (sdiftracks reads its input twice)");
    }
    unbuffered_input(stream);
    int survey = survey_input(stream, &run->options, run->choice->copy_allowed, &run->survey, fault);
    std::fclose(stream);
    if (survey == -1 || (survey == -2 && !run->options.info))
        return fail(run, std::string(in) + ": " + *fault);
    *surveyed = survey == 0;
    *planned = *surveyed && plan_tracks(&run->survey, &run->options, &run->plan, fault) == 0;
    return 0;
}

// The second reading: the output written whole and closed, under its
// temporary name until the run commits it.
int write_output(TracksRun *run)
{
    const char *in = run->options.in;
    FILE *stream = std::fopen(in, "rb");
    if (stream == nullptr)
        return fail(run, system_text(in));
    if (output_is_input(run)) {
        const int copied = copy_input(run, stream);
        std::fclose(stream);
        return copied;
    }
    unbuffered_input(stream);
    if (open_output(run) != 0) {
        std::fclose(stream);
        return -1;
    }
    int written = write_tracks(run, stream);
    std::fclose(stream);
    if (written != 0)
        return -1;
    FILE *output = run->output;
    run->output = nullptr;
    if (close_output_stream(&run->target, output, run->err) != 0)
        return -1;
    return refuse_output_without_rows(run);
}

int run_tracks(int argc, char **argv, FILE *out, FILE *err, TracksCopyChoice *choice)
{
    TracksRun run;
    run.out = out;
    run.err = err;
    run.choice = choice;
    choice->copied = false;
    if (parse_tracks_options(argc, argv, &run.options, err) != 0)
        return TOOL_FAILED;
    if (run.options.help || run.options.version) {
        if (run.options.help)
            print_tracks_usage(out);
        else
            std::fprintf(out, "sdiftracks %s\n", TRACKWELD_VERSION);
        return standard_output_written(out, err, "sdiftracks") == 0 ? TOOL_OK : TOOL_FAILED;
    }
    bool surveyed = false, planned = false;
    std::string fault;
    if (survey_and_plan(&run, &surveyed, &planned, &fault) != 0)
        return TOOL_FAILED;
    if (run.options.info) {
        print_info(out, run.options.in, &run.survey, &run.options, planned ? &run.plan : nullptr);
        if (!planned && surveyed)
            std::fprintf(out, "sdiftracks would refuse it: %s\n", fault.c_str());
        return standard_output_written(out, err, "sdiftracks") == 0 ? TOOL_OK : TOOL_FAILED;
    }
    if (!planned) {
        fail(&run, std::string(run.options.in) + ": " + fault);
        return TOOL_FAILED;
    }
    run.floors.freq_given = run.options.min_freq > 0.0;
    run.floors.freq = run.options.min_freq;
    run.floors.amp_given = run.options.min_amp_given;
    run.floors.amp = run.plan.least_amp;
    if (check_output_path(&run) != 0 || write_output(&run) != 0)
        return TOOL_FAILED;
    // The report first, so that a run whose report fails leaves nothing.
    print_summary(&run);
    if (standard_output_written(out, err, "sdiftracks") != 0) {
        discard_output_file(&run.target);
        return TOOL_FAILED;
    }
    return commit_output(&run.target, err) == 0 ? TOOL_OK : TOOL_FAILED;
}

}   // namespace

int run_sdiftracks(int argc, char **argv, FILE *out, FILE *err)
{
    TracksCopyChoice choice;
    return run_tracks(argc, argv, out, err, &choice);
}

int run_sdiftracks_choosing(int argc, char **argv, FILE *out, FILE *err, TracksCopyChoice *choice)
{
    return run_tracks(argc, argv, out, err, choice);
}

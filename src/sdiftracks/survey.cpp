// The survey keeps, per partial, only the time of its latest breakpoint: a
// partial of frame-based input is forgotten at the first frame without it;
// of breakpoint-based input, the oldest half is forgotten whenever more than
// PARTIALS_REMEMBERED are held.
#include "sdiftracks/survey.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "byte_order/byte_order.h"
#include "sdif/sdif_writer.h"
#include "sdiftracks/index_table.h"

static const size_t PARTIALS_REMEMBERED = 1 << 16;

struct PartialMemory {
    double index;
    double time;     // latest breakpoint
    int64_t frame;   // track frame it came in
};

// The partials remembered, and their positions by index. Those a frame
// forgets stay in place, dead, until they outnumber the living: a partial
// lives when its frame is at least alive_from.
struct PartialsMemory {
    std::vector<PartialMemory> partials;
    IndexTable by_index;
    int64_t alive_from = 0;
    size_t stamped = 0;   // partials the current frame has given a breakpoint
    // The positions of the rows of the frame before, in their order, and of
    // this frame's so far: rows mostly come in the same order frame after
    // frame, so that the row after the one last found is looked at first.
    std::vector<size_t> order, next_order;
    size_t cursor = 0;
};

const size_t NOWHERE = static_cast<size_t>(-1);

// The position of index among the partials remembered, or NOWHERE. Indices
// are unique among them, so that a partial of the index is the one.
static size_t remembered_at(PartialsMemory *m, double index)
{
    for (size_t c = m->cursor; c < m->cursor + 2 && c < m->order.size(); c++) {
        const size_t at = m->order[c];
        if (at < m->partials.size() && m->partials[at].index == index) {
            m->cursor = c + 1;
            return at;
        }
    }
    const int64_t *found = index_table_find(&m->by_index, index);
    return found != nullptr ? static_cast<size_t>(*found) : NOWHERE;
}

// The frame's rows are all taken.
static void end_memory_frame(PartialsMemory *m)
{
    m->order.swap(m->next_order);
    m->next_order.clear();
    m->cursor = 0;
    m->stamped = 0;
}

// Keeps the partials that pass, in their order, and indexes them anew.
template <typename Keep> static void keep_partials(PartialsMemory *m, Keep keep)
{
    size_t kept = 0;
    for (const PartialMemory &p : m->partials)
        if (keep(p))
            m->partials[kept++] = p;
    if (kept == m->partials.size())
        return;
    m->partials.resize(kept);
    m->order.clear();   // the positions have moved
    m->next_order.clear();
    index_table_clear(&m->by_index, kept);
    for (size_t i = 0; i < kept; i++)
        index_table_put(&m->by_index, m->partials[i].index, static_cast<int64_t>(i));
}

static void forget_the_dead(PartialsMemory *m)
{
    const int64_t from = m->alive_from;
    keep_partials(m, [from](const PartialMemory &p) { return p.frame >= from; });
}

static void forget_oldest_half(PartialsMemory *m)
{
    std::vector<double> times;
    for (const PartialMemory &p : m->partials)
        times.push_back(p.time);
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    const double median = times[times.size() / 2];
    keep_partials(m, [median](const PartialMemory &p) { return !(p.time < median); });
}

// The rows as the output would hold them.
static void survey_out_rows(const std::vector<TrackRow> &rows, std::vector<OutRow> *out)
{
    out->resize(rows.size());
    for (size_t i = 0; i < rows.size(); i++) {
        const TrackRow &r = rows[i];
        (*out)[i] = {static_cast<float>(r.index), static_cast<float>(r.freq), static_cast<float>(r.amp),
                     static_cast<float>(r.phase)};
    }
}

static void note_frame_time(InputSurvey *survey, double time)
{
    if (survey->frames > 0) {
        double step = time - survey->last_time;
        if (!(step > 0.0))
            survey->times_rise = false;
        if (survey->steps == 0 || step < survey->least_step)
            survey->least_step = step;
        if (survey->steps == 0 || step > survey->most_step)
            survey->most_step = step;
        survey->steps++;
        add_to_median(&survey->frame_steps, step);
    } else {
        survey->first_time = time;
    }
    survey->last_time = time;
    survey->frames++;
}

static void note_row_figures(InputSurvey *survey, const std::vector<TrackRow> &rows)
{
    // The figures kept in locals through the loop, which its stores would
    // otherwise make the compiler read again row by row.
    double largest_amp = survey->largest_amp, lowest_freq = survey->lowest_freq;
    int64_t low_rows = survey->low_rows;
    for (const TrackRow &row : rows) {
        if (std::isfinite(row.amp) && row.amp > largest_amp)
            largest_amp = row.amp;
        if (row.freq > 0.0 && row.freq < LOW_FREQUENCY) {
            if (low_rows == 0 || row.freq < lowest_freq)
                lowest_freq = row.freq;
            low_rows++;
        }
    }
    survey->largest_amp = largest_amp;
    survey->lowest_freq = lowest_freq;
    survey->low_rows = low_rows;
}

// True when the file header is the one the output begins with.
static bool file_header_as_output(const SdifScan *scan)
{
    return scan->header_size == 8 && scan->format_version == 3 && scan->types_version == 1;
}

// The headers of a frame and of one of its matrices as they stand in the
// file, the bytes its fields were read from: TRC_HEADERS_BYTES of them.
static void headers_as_read(const SdifScanFrame *frame, const SdifScanMatrix *matrix, unsigned char *h)
{
    std::memcpy(h, frame->signature, 4);
    put_be32_at(h + 4, static_cast<uint32_t>(frame->size));
    uint64_t time_bits;
    std::memcpy(&time_bits, &frame->time, 8);
    put_be32_at(h + 8, static_cast<uint32_t>(time_bits >> 32));
    put_be32_at(h + 12, static_cast<uint32_t>(time_bits));
    put_be32_at(h + 16, static_cast<uint32_t>(frame->stream_id));
    put_be32_at(h + 20, static_cast<uint32_t>(frame->matrix_count));
    std::memcpy(h + 24, matrix->signature, 4);
    put_be32_at(h + 28, static_cast<uint32_t>(matrix->data_type));
    put_be32_at(h + 32, static_cast<uint32_t>(matrix->rows));
    put_be32_at(h + 36, static_cast<uint32_t>(matrix->columns));
}

// True when the track frame given last stands in the file as the output
// would write it kept as read: its headers and those of its track matrix
// the bytes the output gives them, its rows needing no cleaning. Its rows
// are then the matrix's, as it stands in input->data.
static bool frame_as_output(const TrackInput *input, const SdifScanFrame *frame, const TracksOptions *options)
{
    const SdifScanMatrix &m = input->data_matrix;
    unsigned char read[TRC_HEADERS_BYTES], written[TRC_HEADERS_BYTES];
    headers_as_read(frame, &m, read);
    store_trc_headers(written, frame->time, input->stream_id, static_cast<size_t>(m.rows));
    return std::memcmp(read, written, TRC_HEADERS_BYTES) == 0 &&
        rows_need_no_cleaning(input->data.data(), static_cast<size_t>(m.rows), options->min_freq);
}

// The rows' own figures are wanted unless the output can be the input's
// bytes: --info tells them, --hop and the floors work on them.
static bool rows_wanted(const TracksOptions *options)
{
    return options->info || options->hop_given || options->min_freq_given || options->min_amp_given;
}

// What one reading of the file carries from frame to frame.
struct SurveyPass {
    TrackInput input;
    PartialsMemory memory;
    std::vector<TrackRow> rows;
    std::vector<OutRow> out_rows;
    // Of breakpoints from their partials' latest, counted a batch at a time.
    std::vector<double> spacings;
    double greatest_frame_time = -INFINITY;
    // A reading of the frames alone goes on only while every frame is as
    // the output would write it: the bytes of the file header and of those
    // frames.
    bool header_as_output = false;
    int64_t bytes_as_output = 0;
};

static const size_t SPACINGS_BATCH = 1 << 16;

// The steps of a frame below are forced into the loop's body: out of line,
// each would store and reload the pass's figures once a frame.

// Opens the input and reads its file header: 0, or -1 with the fault.
static int begin_survey_pass(SurveyPass *pass, FILE *stream, const TracksOptions *options, bool frames_alone,
                             InputSurvey *survey, std::string *fault)
{
    TrackInput *input = &pass->input;
    input->figures = &survey->figures;
    input->rows_left_in_data = frames_alone;
    if (options->stream_given) {
        input->stream_known = true;
        input->stream_id = options->stream_id;
        input->chord_stream_known = true;
        input->chord_stream_id = options->stream_id;
    }
    // The chords counted on the grid they will be given on, to the frame
    // before the last: the plan knows the last.
    start_chord_grid(&survey->chords, options->hop_given ? options->hop : CHORD_HOP, 0);
    if (open_track_input(input, stream) != 0) {
        *fault = input->scan.fault;
        return -1;
    }
    survey->header_size = input->scan.header_size;
    survey->format_version = input->scan.format_version;
    survey->types_version = input->scan.types_version;
    // Room for as many partials as are ever remembered, taken from the
    // system page by page as it fills: growing never copies them. A
    // reading of the frames alone remembers none.
    if (!frames_alone)
        pass->memory.partials.reserve(PARTIALS_REMEMBERED + 1);
    pass->spacings.reserve(SPACINGS_BATCH + 1024);
    pass->header_as_output = file_header_as_output(&input->scan);
    pass->bytes_as_output = input->scan.offset;
    return 0;
}

// A frame of a reading of the frames alone, whose rows are left in data:
// false when it is not as the output writes it, or falls off the grid.
static inline __attribute__((always_inline)) bool
take_frame_as_output(SurveyPass *pass, const SdifScanFrame *frame, const TracksOptions *options, InputSurvey *survey)
{
    if (!(pass->header_as_output && frame_as_output(&pass->input, frame, options)))
        return false;
    const size_t count = static_cast<size_t>(pass->input.data_matrix.rows);
    pass->bytes_as_output += static_cast<int64_t>(TRC_HEADERS_BYTES + 16 * count);
    note_frame_time(survey, frame->time);
    add_grid_time(&survey->grid, frame->time);
    if (survey->grid.broken)
        return false;   // on no grid: resampled, and a grid fit once broken stays so
    survey->breakpoints += static_cast<int64_t>(count);
    return true;
}

// A chord frame's rows, counted on the chords' grid.
static inline __attribute__((always_inline)) void take_chord_rows(SurveyPass *pass, const SdifScanFrame *frame,
                                                                  InputSurvey *survey)
{
    if (!chord_frame_in_order(&survey->chords, frame->time))
        return;
    if (!survey->chords.any_frame)
        survey->first_chord_time = frame->time;
    count_chord_grid_rows(&survey->chords, frame->time);
    take_chord_frame(&survey->chords, frame->time, pass->input.chord_begins, pass->input.chord_ends, pass->rows);
}

// Each row's partial found or remembered, with the time from its latest
// breakpoint and the lag behind the latest frame.
static inline __attribute__((always_inline)) void remember_rows(SurveyPass *pass, InputSurvey *survey)
{
    PartialsMemory &memory = pass->memory;
    std::vector<double> &spacings = pass->spacings;
    const double greatest_frame_time = pass->greatest_frame_time;
    // The figures in locals through the loop, as in note_row_figures.
    double latest = survey->latest_breakpoint, lag = survey->lag, spaced = survey->spacing_total;
    const int64_t frame_number = survey->frames, alive_from = memory.alive_from;
    size_t stamped = memory.stamped;
    for (const TrackRow &row : pass->rows) {
        if (!std::isfinite(row.time) || !std::isfinite(row.index))
            continue;
        latest = std::max(latest, row.time);
        if (greatest_frame_time - row.time > lag)
            lag = greatest_frame_time - row.time;
        const size_t at = remembered_at(&memory, row.index);
        memory.next_order.push_back(at != NOWHERE ? at : memory.partials.size());
        PartialMemory *p = at != NOWHERE ? &memory.partials[at] : nullptr;
        if (p == nullptr || p->frame != frame_number)
            stamped++;
        if (p != nullptr && p->frame >= alive_from) {
            spacings.push_back(row.time - p->time);
            if (row.time > p->time)
                spaced += row.time - p->time;
            p->time = std::max(p->time, row.time);
        } else if (p != nullptr) {
            *p = {row.index, row.time, frame_number};   // the dead one's place taken
        } else {
            index_table_put(&memory.by_index, row.index, static_cast<int64_t>(memory.partials.size()));
            memory.partials.push_back({row.index, row.time, frame_number});
        }
        if (p != nullptr)
            p->frame = frame_number;
    }
    survey->latest_breakpoint = latest;
    survey->lag = lag;
    survey->spacing_total = spaced;
    memory.stamped = stamped;
    if (spacings.size() >= SPACINGS_BATCH) {
        add_all_to_median(&survey->spacing, spacings.data(), spacings.size());
        spacings.clear();
    }
}

// What keeping the frame's rows would drop, which only --info tells.
static inline __attribute__((always_inline)) void count_kept_rows(SurveyPass *pass, InputSurvey *survey)
{
    const std::vector<TrackRow> &rows = pass->rows;
    if (pass->input.rows_as_read && rows_need_no_cleaning(pass->input.data.data(), rows.size(), 0.0)) {
        survey->keep_counts.rows_read += static_cast<int64_t>(rows.size());
        survey->keep_counts.rows_written += static_cast<int64_t>(rows.size());
    } else {
        survey_out_rows(rows, &pass->out_rows);
        clean_rows(&pass->out_rows, &survey->keep_counts);
    }
}

// The partials forgotten after a frame: for frames, those it did not
// give a breakpoint; for breakpoints, the dead and then the oldest half
// while too many are held. Then the most known at once.
static inline __attribute__((always_inline)) void end_survey_frame(SurveyPass *pass, TrackKind kind,
                                                                   InputSurvey *survey)
{
    PartialsMemory &memory = pass->memory;
    if (kind != TRACK_RBEP) {
        // Only the partials of this frame live on.
        memory.alive_from = survey->frames;
        if (memory.partials.size() > 2 * memory.stamped + 64)
            forget_the_dead(&memory);
    } else if (memory.partials.size() > PARTIALS_REMEMBERED) {
        forget_the_dead(&memory);
        if (memory.partials.size() > PARTIALS_REMEMBERED)
            forget_oldest_half(&memory);
    }
    // The partials known at once: this frame's own, or for breakpoint
    // frames every one remembered.
    const size_t known = kind != TRACK_RBEP ? memory.stamped : memory.partials.size();
    survey->most_partials = std::max(survey->most_partials, static_cast<int64_t>(known));
    end_memory_frame(&memory);
}

// The figures at the end of the reading, and its verdict: 0, 1 where a
// reading of the frames alone must give way to a reading of everything,
// -1 for a fault of the file, -2 for a file without track frames.
static int finish_survey_pass(SurveyPass *pass, int got, const TracksOptions *options, bool frames_alone,
                              InputSurvey *survey, std::string *fault)
{
    const TrackInput &input = pass->input;
    add_all_to_median(&survey->spacing, pass->spacings.data(), pass->spacings.size());
    finish_grid_fit(&survey->grid);
    survey->passed = input.passed;
    std::copy(input.track_frames, input.track_frames + TRACK_KINDS, survey->track_frames);
    survey->stream_known = input.stream_known;
    survey->stream_id = input.stream_id;
    survey->frames_by_matrices = input.scan.frames_by_matrices;
    survey->bytes = input.scan.offset;
    // Nothing else in the file: no frame passed over, no byte beyond a
    // frame's matrices.
    survey->bytes_as_output =
        frames_alone && got == 0 && survey->frames > 0 && input.scan.offset == pass->bytes_as_output;
    if (got != 0) {
        *fault = input.scan.fault;
        return -1;
    }
    if (survey->frames == 0 && survey->track_frames[TRACK_1MRK] > 0) {
        survey->chord_sequence = true;
        survey->stream_known = true;
        survey->stream_id = input.chord_stream_id;
        return 0;
    }
    if (survey->frames == 0) {
        *fault = options->stream_given
            ? "no track frames (1TRC, 1HRM or RBEP) in stream " + std::to_string(options->stream_id)
            : std::string("no track frames (1TRC, 1HRM or RBEP)");
        return -2;
    }
    if (frames_alone && (survey_resamples(survey, options) || (survey->steps > 0 && !grid_found(&survey->grid))))
        return 1;
    return 0;
}

// One reading of the whole file. With frames_alone, the rows are neither
// decoded nor followed partial by partial while every frame is as the
// output would write it: 1 as soon as one is not, or at the end when the
// frames would not be kept on their grid, for a reading of everything.
static int survey_pass(FILE *stream, const TracksOptions *options, bool frames_alone, InputSurvey *survey,
                       std::string *fault)
{
    SurveyPass pass;
    if (begin_survey_pass(&pass, stream, options, frames_alone, survey, fault) != 0)
        return -1;
    SdifScanFrame frame;
    TrackKind kind;
    int got;
    while ((got = next_track_frame(&pass.input, &frame, &kind, &pass.rows)) == 1) {
        if (frames_alone) {
            if (!take_frame_as_output(&pass, &frame, options, survey))
                return 1;
            continue;
        }
        note_row_figures(survey, pass.rows);
        if (kind == TRACK_1MRK) {
            take_chord_rows(&pass, &frame, survey);
            continue;
        }
        note_frame_time(survey, frame.time);
        add_grid_time(&survey->grid, frame.time);
        if (std::isfinite(frame.time))
            pass.greatest_frame_time = std::max(pass.greatest_frame_time, frame.time);
        survey->breakpoints += static_cast<int64_t>(pass.rows.size());
        remember_rows(&pass, survey);
        if (options->info)
            count_kept_rows(&pass, survey);
        end_survey_frame(&pass, kind, survey);
    }
    return finish_survey_pass(&pass, got, options, frames_alone, survey, fault);
}

int survey_input(FILE *stream, const TracksOptions *options, bool frames_first, InputSurvey *survey,
                 std::string *fault)
{
    if (!frames_first || rows_wanted(options))
        return survey_pass(stream, options, false, survey, fault);
    const int frames = survey_pass(stream, options, true, survey, fault);
    if (frames != 1)
        return frames;
    *survey = InputSurvey();
    if (std::fseek(stream, 0, SEEK_SET) != 0) {
        *fault = std::string("cannot read it again: ") + std::strerror(errno);
        return -1;
    }
    return survey_pass(stream, options, false, survey, fault);
}

bool survey_resamples(const InputSurvey *survey, const TracksOptions *options)
{
    return options->hop_given || survey->track_frames[TRACK_RBEP] > 0;
}

bool survey_breakpoint_based(const InputSurvey *survey)
{
    return survey->track_frames[TRACK_RBEP] > 0;
}

double survey_hop(const InputSurvey *survey, const TracksOptions *options)
{
    return options->hop_given ? options->hop : sketch_median(&survey->spacing);
}

// A breakpoint-based partial ends when the input has gone on this many
// hops (or breakpoint spacings, the larger) past its latest breakpoint.
static const double SILENT_HOPS = 16.0;

PassedOver planned_passed_over(const InputSurvey *survey, const PassedOver *passed, const TracksPlan *plan)
{
    PassedOver out = *passed;
    if (plan->chords) {
        out.other_stream_frames += out.other_stream_chords;
    } else {
        const int64_t chords = survey->track_frames[TRACK_1MRK] + out.other_stream_chords;
        if (chords > 0)
            out.frames["1MRK"] += chords;
    }
    out.other_stream_chords = 0;
    return out;
}

static int too_large_grid(double hop, double until, std::string *fault)
{
    char text[160];
    std::snprintf(text, sizeof text, "a grid of hop %g s up to %g s would hold more than %lld frames", hop, until,
                  static_cast<long long>(MOST_GRID_FRAMES));
    *fault = text;
    return -1;
}

// A grid whose first point comes after what the input holds.
static int nothing_on_the_grid(double hop, const char *what, double until, std::string *fault)
{
    char text[200];
    std::snprintf(text, sizeof text, "nothing to write: the grid of hop %g s begins at %g s, after %s at %g s", hop,
                  hop, what, until);
    *fault = text;
    return -1;
}

// The last grid frame k with k x hop <= until, or -1 when there would be
// more than MOST_GRID_FRAMES.
static int64_t last_grid_frame(double hop, double until)
{
    const double grid_frames = std::floor(until / hop);
    if (!(grid_frames <= static_cast<double>(MOST_GRID_FRAMES)))
        return -1;
    int64_t k = grid_frames > 0.0 ? static_cast<int64_t>(grid_frames) : 0;
    while (k > 0 && static_cast<double>(k) * hop > until)
        k--;
    while (static_cast<double>(k + 1) * hop <= until)
        k++;
    return k;
}

// Kept frame-based frames: as they are when on the grid k x step from
// k = 1 without points missing, on that grid when they lie on one with
// points missing or from another start, else resampled at the median step.
static int plan_kept_frames(const InputSurvey *survey, TracksPlan *plan, std::string *fault)
{
    if (survey->steps == 0)
        return 0;
    if (!grid_found(&survey->grid)) {
        plan->resample = true;
        plan->no_grid = true;
        return 0;
    }
    const GridFit &g = survey->grid;
    plan->step = grid_step(&g);
    plan->t0 = g.t0;
    plan->grid_points = g.last_j + 1;
    plan->added = plan->grid_points - survey->frames;
    plan->shifted = std::fabs(g.t0 - plan->step) > 1e-4 * plan->step;
    if (plan->added == 0 && !plan->shifted)
        return 0;
    if (plan->grid_points > MOST_GRID_FRAMES)
        return too_large_grid(plan->step, static_cast<double>(plan->grid_points) * plan->step, fault);
    plan->regrid = true;
    return 0;
}

int plan_tracks(const InputSurvey *survey, const TracksOptions *options, TracksPlan *plan, std::string *fault)
{
    *plan = TracksPlan();
    if (options->min_amp_given)
        plan->least_amp = survey->largest_amp * std::pow(10.0, options->min_amp / 20.0);
    if (survey->chord_sequence) {
        plan->chords = true;
        plan->resample = true;
        plan->hop = survey->chords.hop;
        const double until = survey->chords.any_frame ? survey->chords.latest : 0.0;
        plan->last_k = last_grid_frame(plan->hop, until);
        if (plan->last_k < 0)
            return too_large_grid(plan->hop, until, fault);
        if (plan->last_k == 0 && survey_rows(survey) > 0)
            return nothing_on_the_grid(plan->hop, "its last frame", until, fault);
        return 0;
    }
    plan->resample = survey_resamples(survey, options);
    if (!plan->resample && plan_kept_frames(survey, plan, fault) != 0)
        return -1;
    if (!plan->resample)
        return 0;
    plan->breakpoint_based = survey_breakpoint_based(survey);
    plan->hop = plan->no_grid ? sketch_median(&survey->frame_steps) : survey_hop(survey, options);
    if (!(plan->hop > 0.0)) {
        *fault = "no partial has two breakpoints to take a hop from: give one with --hop";
        return -1;
    }
    const int64_t k = last_grid_frame(plan->hop, survey->latest_breakpoint);
    if (k < 0)
        return too_large_grid(plan->hop, survey->latest_breakpoint, fault);
    if (k == 0 && survey_rows(survey) > 0)
        return nothing_on_the_grid(plan->hop, "its latest breakpoint", survey->latest_breakpoint, fault);
    plan->last_k = k;
    plan->lag = survey->lag;
    plan->close_after = SILENT_HOPS * std::max(plan->hop, sketch_median(&survey->spacing));
    return 0;
}

int64_t survey_rows(const InputSurvey *survey)
{
    const ChordCounts &c = survey->chords.counts;
    return survey->chord_sequence ? c.partials + c.unusable + c.sounding : survey->breakpoints;
}

double output_size_bound(const InputSurvey *survey, const TracksPlan *plan)
{
    const double frame_bytes = 40, row_bytes = 16;
    if (!plan->resample) {
        const double frames = static_cast<double>(plan->regrid ? plan->grid_points : survey->frames);
        return 16 + frame_bytes * frames + row_bytes * static_cast<double>(survey->breakpoints);
    }
    const double frames = static_cast<double>(plan->last_k);
    double rows;
    if (plan->chords) {
        // Counted to the last frame; from there every partial sounding
        // sounds to the last grid frame.
        const ChordGrid &g = survey->chords;
        const int64_t after = std::max<int64_t>(0, plan->last_k - g.next_k + 1);
        rows = g.rows_before_latest + static_cast<double>(after) * static_cast<double>(g.sounding.size());
    } else {
        // A partial gives rows only at the grid times between its
        // breakpoints: one a hop of each spacing, and one more at each end.
        // The partials remembered at once may be many more than those alive.
        rows = std::min(frames * static_cast<double>(survey->most_partials),
                        survey->spacing_total / plan->hop + 2.0 * static_cast<double>(survey->breakpoints));
    }
    return 16 + frames * frame_bytes + row_bytes * rows;
}

std::string track_frame_counts(const InputSurvey *survey)
{
    std::string kinds;
    for (int k = 0; k < TRACK_KINDS; k++)
        if (survey->track_frames[k] > 0 && (k == TRACK_1MRK) == survey->chord_sequence)
            kinds += (kinds.empty() ? "" : ", ") + std::to_string(survey->track_frames[k]) + " " +
                track_kind_name(static_cast<TrackKind>(k));
    return kinds;
}

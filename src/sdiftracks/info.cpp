// Printing the --info summary.
#include "sdiftracks/info.h"

#include <cinttypes>
#include <cmath>

// Turns a finished survey of an SDIF file, and the plan made from it, into lines of plain text on
// a stream. print_info drives the rest: file header and frame figures first, then the track or
// chord figures, then notes on odd rows, then what a run would do. The survey, options and plan
// are only read, and each later step is reached only if the file holds tracks or chords. Small
// helpers build the phrases, so that singular and plural forms, times and data type codes read
// alike throughout. A data type code without a name is given in hex.
std::string data_type_name(int32_t data_type)
{
    switch (data_type) {
    case 0x0004:
        return "float32";
    case 0x0008:
        return "float64";
    case 0x0101:
        return "int8";
    case 0x0102:
        return "int16";
    case 0x0104:
        return "int32";
    case 0x0108:
        return "int64";
    case 0x0201:
        return "uint8";
    case 0x0202:
        return "uint16";
    case 0x0204:
        return "uint32";
    case 0x0208:
        return "uint64";
    case 0x0301:
        return "text";
    case 0x0401:
        return "bytes";
    default: {
        char text[16];
        std::snprintf(text, sizeof text, "0x%04" PRIx32, static_cast<uint32_t>(data_type));
        return text;
    }
    }
}

// Only a count of exactly 1 takes the singular, so 0 gives "0 frames".
static std::string counted(int64_t n, const std::string &one, const std::string &many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string passed_over_text(const PassedOver *passed)
{
    std::string text;
    // The comma goes before each part but the first, so the parts below can be skipped in any
    // combination without leaving a stray separator.
    auto add = [&text](const std::string &part) { text += (text.empty() ? "" : ", ") + part; };
    for (const auto &entry : passed->frames)
        add(counted(entry.second, entry.first + " frame", entry.first + " frames"));
    if (passed->other_stream_frames > 0)
        add(counted(passed->other_stream_frames, "track frame of another stream", "track frames of other streams"));
    if (passed->unusable_track_frames > 0)
        add(counted(passed->unusable_track_frames, "track-type frame without a track matrix",
                    "track-type frames without a track matrix"));
    for (const auto &entry : passed->matrices)
        add(counted(entry.second, entry.first + " matrix", entry.first + " matrices") + " in track frames");
    return text.empty() ? "nothing" : text;
}

// Verb and pronoun change with the number too, which is why counted does not serve here.
std::string by_matrices_text(int64_t frames)
{
    return frames == 1 ? "1 frame whose size disagrees with its matrices was read by its matrices"
                       : std::to_string(frames) + " frames whose size disagrees with their matrices were read by their "
                                                  "matrices";
}

// A time in seconds: six decimals, or the shortest form for one far from
// any sound's length.
static std::string time_text(double t)
{
    char text[64];
    // Fixed notation stays well within the 64 bytes below 1e9, where a value such as 1e300 would
    // need over 300 characters and be cut short. A NaN fails the comparison and so also takes %g.
    std::snprintf(text, sizeof text, std::fabs(t) < 1e9 ? "%.6f" : "%g", t);
    return text;
}

static void print_frames(FILE *out, const InputSurvey *s)
{
    const FileFigures &f = s->figures;
    std::fprintf(out, "frames: %" PRId64, f.frames);
    if (f.header_frames > 0) {
        std::fprintf(out, " (%s", counted(f.header_frames, "header frame", "header frames").c_str());
        // The times belong to the frames that are not header frames: 10 frames with 1 header frame
        // read "(1 header frame; the other 9 at times ...". Without any time the bracket closes
        // after the header count.
        if (f.any_time)
            std::fprintf(out, "; the other %" PRId64 " at times %s to %s s", f.frames - f.header_frames,
                         time_text(f.first_time).c_str(), time_text(f.last_time).c_str());
        std::fputc(')', out);
    } else if (f.any_time) {
        std::fprintf(out, ", times %s to %s s", time_text(f.first_time).c_str(), time_text(f.last_time).c_str());
    }
    std::fputc('\n', out);
    for (const auto &entry : f.frames_by_type)
        std::fprintf(out, "  %-4s  %10" PRId64 "\n", entry.first.c_str(), entry.second);
    std::fprintf(out, "streams: %zu\n", f.streams.size());
    for (const auto &entry : f.streams) {
        std::string types;
        for (const auto &type : entry.second.frames_by_type)
            types += (types.empty() ? "" : ", ") + type.first + " " + std::to_string(type.second);
        std::fprintf(out, "  stream %" PRId32 ": %s (%s)\n", entry.first,
                     counted(entry.second.frames, "frame", "frames").c_str(), types.c_str());
    }
    std::fprintf(out, "matrices: signature, data type, count, columns, rows (least / mean / most)\n");
    for (const auto &entry : f.matrices) {
        const MatrixFigures &m = entry.second;
        std::string columns = m.least_columns == m.most_columns
            ? std::to_string(m.least_columns)
            : std::to_string(m.least_columns) + " to " + std::to_string(m.most_columns);
        // Both operands become double before the division, so 7 rows in 2 matrices give a mean of
        // 3.5 rather than 3. A signature met with two data types has a line for each.
        std::fprintf(out, "  %-4s  %-7s  %10" PRId64 "  columns %s  rows %" PRId32 " / %.1f / %" PRId32 "\n",
                     entry.first.first.c_str(), data_type_name(entry.first.second).c_str(), m.count, columns.c_str(),
                     m.least_rows, static_cast<double>(m.total_rows) / static_cast<double>(m.count), m.most_rows);
    }
}

static void print_tracks(FILE *out, const InputSurvey *s)
{
    // A chord sequence has its own counts and times, so the track frame and grid lines after this
    // branch are not printed for it.
    if (s->chord_sequence) {
        const ChordCounts &c = s->chords.counts;
        std::fprintf(out, "chord sequence: stream %" PRId32 ", %" PRId64 " 1MRK frames, %s of %s, times %s to %s s\n",
                     s->stream_id, s->track_frames[TRACK_1MRK], counted(c.chords, "chord", "chords").c_str(),
                     counted(c.partials, "partial", "partials").c_str(), time_text(s->first_chord_time).c_str(),
                     time_text(s->chords.latest).c_str());
        return;
    }
    std::string kinds = track_frame_counts(s);
    std::fprintf(out, "track frames: stream %" PRId32 ", %s, times %s to %s s, %" PRId64 " rows\n", s->stream_id,
                 kinds.c_str(), time_text(s->first_time).c_str(), time_text(s->last_time).c_str(), s->breakpoints);
    const GridFit &g = s->grid;
    // Tested before the grid, as without a step there is neither a spacing nor a median to show.
    if (s->steps == 0) {
        std::fprintf(out, "frame times: a single frame\n");
    } else if (grid_found(&g)) {
        const double step = grid_step(&g);
        // Grid points are numbered from 0 to last_j, which makes last_j + 1 of them: with last_j 9
        // and 8 frames, 2 are missing.
        const int64_t missing = g.last_j + 1 - s->frames;
        std::fprintf(out, "frame times: a regular grid, step %.6f s, from %s s", step, time_text(g.t0).c_str());
        if (missing > 0)
            std::fprintf(out, ", %s missing", counted(missing, "point", "points").c_str());
        std::fputc('\n', out);
    } else {
        // The median comes from a sketch that may have rounded the steps to fewer bits to bound
        // its table, so it can differ slightly from the exact one.
        std::fprintf(out, "frame times: not a regular grid, steps %.6f to %.6f s, median %.6f s%s\n", s->least_step,
                     s->most_step, sketch_median(&s->frame_steps), s->times_rise ? "" : ", not always rising");
    }
}

static void print_rows(FILE *out, const InputSurvey *s)
{
    if (s->low_rows > 0)
        std::fprintf(out, "rows below %g Hz: %" PRId64 ", the lowest at %g Hz (dropped by default; --min-freq 0 keeps them)\n",
                     LOW_FREQUENCY, s->low_rows, s->lowest_freq);
    if (s->frames_by_matrices > 0)
        std::fprintf(out, "%s\n", by_matrices_text(s->frames_by_matrices).c_str());
}

// Exactly one of three outcomes is told: chords put on a grid, frames kept, or partials resampled.
// Chords are tested first, so resample has no say for them.
static void print_plan(FILE *out, const InputSurvey *s, const TracksOptions *options, const TracksPlan *plan)
{
    const RowCounts &c = s->keep_counts;
    if (plan->chords) {
        std::fprintf(out,
                     "sdiftracks would: give the chord sequence's partials on the grid of hop %.6f s (%s), %" PRId64
                     " frames\n",
                     plan->hop, options->hop_given ? "--hop" : "the default", plan->last_k);
    } else if (!plan->resample) {
        std::fprintf(out, "sdiftracks would: keep the %" PRId64 " track frames as 1TRC frames", s->frames);
        if (plan->regrid) {
            // The step is printed twice on purpose: the grid's first point lies one step after 0.
            // With step 0.01 and t0 0 the shift below is 0.010000, and it is negative when t0 lies
            // beyond one step.
            std::fprintf(out, " on the grid of step %.6f s from %.6f s", plan->step, plan->step);
            if (plan->shifted)
                std::fprintf(out, " (a shift of %.6f s)", plan->step - plan->t0);
            std::fprintf(out, ", adding %" PRId64 " empty frames at missing grid points", plan->added);
        }
        std::fprintf(out, ", rows sorted by frequency");
        if (c.frames_reordered > 0)
            std::fprintf(out, " (out of order in %" PRId64 ")", c.frames_reordered);
        std::fprintf(out,
                     "; drop %" PRId64 " rows of non-finite or non-positive frequency and %" PRId64
                     " rows of an equal frequency (the louder kept)\n",
                     c.bad_freq, c.equal_freq);
    } else {
        // A hop given by the user is named as the reason even when the frames also lie on no grid.
        const char *why = options->hop_given ? "--hop"
            : plan->no_grid                  ? "the median frame step: the frames lie on no regular grid"
                                             : "the median spacing of each partial's breakpoints";
        std::fprintf(out, "sdiftracks would: resample %s on the grid of hop %.6f s (%s), %" PRId64 " frames",
                     s->track_frames[TRACK_RBEP] > 0 ? "the RBEP partials" : "the partials", plan->hop, why,
                     plan->last_k);
        if (plan->lag > 0.0)
            std::fprintf(out, "; breakpoints trail their frames by up to %.6f s", plan->lag);
        std::fputc('\n', out);
    }
    // Worked out from the plan as well as the survey, so the list can differ from the survey's
    // own. The copy is held in a local because passed_over_text takes a pointer.
    const PassedOver passed = planned_passed_over(s, &s->passed, plan);
    std::fprintf(out, "sdiftracks would pass over: %s\n", passed_over_text(&passed).c_str());
}

// The options are read only along with a plan, so a null plan leaves out the whole "would" part.
void print_info(FILE *out, const char *path, const InputSurvey *survey, const TracksOptions *options,
                const TracksPlan *plan)
{
    // The size field of an SDIF header does not count the signature and the field itself, 4 bytes
    // each; adding 8 gives the header's full length.
    std::fprintf(out,
                 "file %s: SDIF format version %" PRId32 ", standard types version %" PRId32
                 ", file header of %" PRId32 " bytes\n",
                 path, survey->format_version, survey->types_version, survey->header_size + 8);
    print_frames(out, survey);
    // A chord sequence goes on even with frames at 0, since its branch in print_tracks does not
    // use that count. Otherwise the summary ends here, whether or not there is a plan.
    if (survey->frames == 0 && !survey->chord_sequence) {
        std::fprintf(out, "track frames: none\n");
        return;
    }
    print_tracks(out, survey);
    print_rows(out, survey);
    if (plan != nullptr)
        print_plan(out, survey, options, plan);
}

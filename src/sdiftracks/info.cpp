// Printing the --info summary.
#include "sdiftracks/info.h"

#include <cinttypes>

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

static std::string counted(int64_t n, const std::string &one, const std::string &many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string passed_over_text(const PassedOver *passed)
{
    std::string text;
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

static void print_frames(FILE *out, const InputSurvey *s)
{
    const FileFigures &f = s->figures;
    std::fprintf(out, "frames: %" PRId64, f.frames);
    if (f.any_time)
        std::fprintf(out, ", times %.6f to %.6f s", f.first_time, f.last_time);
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
        std::fprintf(out, "  %-4s  %-7s  %10" PRId64 "  columns %s  rows %" PRId32 " / %.1f / %" PRId32 "\n",
                     entry.first.first.c_str(), data_type_name(entry.first.second).c_str(), m.count, columns.c_str(),
                     m.least_rows, static_cast<double>(m.total_rows) / static_cast<double>(m.count), m.most_rows);
    }
}

static void print_tracks(FILE *out, const InputSurvey *s)
{
    std::string kinds = track_frame_counts(s);
    std::fprintf(out, "track frames: stream %" PRId32 ", %s, times %.6f to %.6f s, %" PRId64 " rows\n", s->stream_id,
                 kinds.c_str(), s->first_time, s->last_time, s->breakpoints);
    if (s->steps == 0)
        std::fprintf(out, "frame times: a single frame\n");
    else if (survey_regular(s))
        std::fprintf(out, "frame times: a regular grid, step %.6f s\n", sketch_median(&s->frame_steps));
    else
        std::fprintf(out, "frame times: not a regular grid, steps %.6f to %.6f s, median %.6f s%s\n", s->least_step,
                     s->most_step, sketch_median(&s->frame_steps), s->times_rise ? "" : ", not always rising");
}

static void print_plan(FILE *out, const InputSurvey *s, const TracksOptions *options, const TracksPlan *plan)
{
    if (!plan->resample) {
        const RowCounts &c = s->keep_counts;
        std::fprintf(out,
                     "sdiftracks would: keep the %" PRId64 " track frames as 1TRC frames, rows sorted by frequency",
                     s->frames);
        if (c.frames_reordered > 0)
            std::fprintf(out, " (out of order in %" PRId64 ")", c.frames_reordered);
        std::fprintf(out,
                     "; drop %" PRId64 " rows of non-finite or non-positive frequency and %" PRId64
                     " rows of an equal frequency (the louder kept)\n",
                     c.bad_freq, c.equal_freq);
    } else {
        std::fprintf(out, "sdiftracks would: resample %s on the grid of hop %.6f s (%s), %" PRId64 " frames",
                     s->track_frames[TRACK_RBEP] > 0 ? "the RBEP partials" : "the partials", plan->hop,
                     options->hop_given ? "--hop" : "the median spacing of each partial's breakpoints", plan->last_k);
        if (plan->lag > 0.0)
            std::fprintf(out, "; breakpoints trail their frames by up to %.6f s", plan->lag);
        std::fputc('\n', out);
    }
    std::fprintf(out, "sdiftracks would pass over: %s\n", passed_over_text(&s->passed).c_str());
}

void print_info(FILE *out, const char *path, const InputSurvey *survey, const TracksOptions *options,
                const TracksPlan *plan)
{
    std::fprintf(out,
                 "file %s: SDIF format version %" PRId32 ", standard types version %" PRId32
                 ", file header of %" PRId32 " bytes\n",
                 path, survey->format_version, survey->types_version, survey->header_size + 8);
    print_frames(out, survey);
    if (survey->frames == 0) {
        std::fprintf(out, "track frames: none\n");
        return;
    }
    print_tracks(out, survey);
    if (plan != nullptr)
        print_plan(out, survey, options, plan);
}

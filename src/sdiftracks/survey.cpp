// The survey keeps, per partial, only the time of its latest breakpoint: a
// partial of frame-based input is forgotten at the first frame without it;
// of breakpoint-based input, the oldest half is forgotten whenever more than
// PARTIALS_REMEMBERED are held.
#include "sdiftracks/survey.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

static const size_t PARTIALS_REMEMBERED = 1 << 16;

struct PartialMemory {
    double time;     // latest breakpoint
    int64_t frame;   // track frame it came in
};

static void forget_oldest_half(std::unordered_map<double, PartialMemory> *partials)
{
    std::vector<double> times;
    for (const auto &entry : *partials)
        times.push_back(entry.second.time);
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    const double median = times[times.size() / 2];
    for (auto it = partials->begin(); it != partials->end();)
        it = it->second.time < median ? partials->erase(it) : std::next(it);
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

int survey_input(FILE *stream, const TracksOptions *options, InputSurvey *survey, std::string *fault)
{
    TrackInput input;
    input.figures = &survey->figures;
    if (options->stream_given) {
        input.stream_known = true;
        input.stream_id = options->stream_id;
    }
    if (open_track_input(&input, stream) != 0) {
        *fault = input.scan.fault;
        return -1;
    }
    survey->header_size = input.scan.header_size;
    survey->format_version = input.scan.format_version;
    survey->types_version = input.scan.types_version;

    std::unordered_map<double, PartialMemory> partials;
    std::vector<TrackRow> rows;
    std::vector<OutRow> out_rows;
    SdifScanFrame frame;
    TrackKind kind;
    double greatest_frame_time = -INFINITY;
    int got;
    while ((got = next_track_frame(&input, &frame, &kind, &rows)) == 1) {
        note_frame_time(survey, frame.time);
        if (std::isfinite(frame.time))
            greatest_frame_time = std::max(greatest_frame_time, frame.time);
        out_rows.clear();
        for (const TrackRow &row : rows) {
            out_rows.push_back({static_cast<float>(row.index), static_cast<float>(row.freq),
                                static_cast<float>(row.amp), static_cast<float>(row.phase)});
            survey->breakpoints++;
            if (!std::isfinite(row.time) || !std::isfinite(row.index))
                continue;
            survey->latest_breakpoint = std::max(survey->latest_breakpoint, row.time);
            if (greatest_frame_time - row.time > survey->lag)
                survey->lag = greatest_frame_time - row.time;
            auto found = partials.find(row.index);
            if (found != partials.end()) {
                add_to_median(&survey->spacing, row.time - found->second.time);
                found->second = {std::max(found->second.time, row.time), survey->frames};
            } else {
                partials[row.index] = {row.time, survey->frames};
            }
        }
        clean_rows(&out_rows, &survey->keep_counts);
        if (kind != TRACK_RBEP) {
            for (auto it = partials.begin(); it != partials.end();)
                it = it->second.frame != survey->frames ? partials.erase(it) : std::next(it);
        } else if (partials.size() > PARTIALS_REMEMBERED) {
            forget_oldest_half(&partials);
        }
        survey->most_partials = std::max(survey->most_partials, static_cast<int64_t>(partials.size()));
    }
    survey->passed = input.passed;
    std::copy(input.track_frames, input.track_frames + TRACK_KINDS, survey->track_frames);
    survey->stream_known = input.stream_known;
    survey->stream_id = input.stream_id;
    if (got != 0) {
        *fault = input.scan.fault;
        return -1;
    }
    if (survey->frames == 0) {
        *fault = options->stream_given
            ? "no track frames (1TRC, 1HRM or RBEP) in stream " + std::to_string(options->stream_id)
            : std::string("no track frames (1TRC, 1HRM or RBEP)");
        return -2;
    }
    return 0;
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

bool survey_regular(const InputSurvey *survey)
{
    if (survey->steps == 0 || !survey->times_rise)
        return survey->steps == 0;
    // Times written as float32 vary by a few units of their last place.
    const double largest = std::max(std::fabs(survey->first_time), std::fabs(survey->last_time));
    return survey->most_step - survey->least_step <= 1e-4 * survey->most_step + 2.5e-7 * largest;
}

// A breakpoint-based partial ends when the input has gone on this many
// hops (or breakpoint spacings, the larger) past its latest breakpoint.
static const double SILENT_HOPS = 16.0;

int plan_tracks(const InputSurvey *survey, const TracksOptions *options, TracksPlan *plan, std::string *fault)
{
    *plan = TracksPlan();
    plan->resample = survey_resamples(survey, options);
    if (!plan->resample)
        return 0;
    plan->breakpoint_based = survey_breakpoint_based(survey);
    plan->hop = survey_hop(survey, options);
    if (!(plan->hop > 0.0)) {
        *fault = "no partial has two breakpoints to take a hop from: give one with --hop";
        return -1;
    }
    const double grid_frames = std::floor(survey->latest_breakpoint / plan->hop);
    if (grid_frames > static_cast<double>(MOST_GRID_FRAMES)) {
        char text[160];
        std::snprintf(text, sizeof text, "a grid of hop %g s up to %g s would hold more than %lld frames", plan->hop,
                      survey->latest_breakpoint, static_cast<long long>(MOST_GRID_FRAMES));
        *fault = text;
        return -1;
    }
    int64_t k = static_cast<int64_t>(grid_frames);
    while (k > 0 && static_cast<double>(k) * plan->hop > survey->latest_breakpoint)
        k--;
    while (static_cast<double>(k + 1) * plan->hop <= survey->latest_breakpoint)
        k++;
    plan->last_k = k;
    plan->lag = survey->lag;
    plan->close_after = SILENT_HOPS * std::max(plan->hop, sketch_median(&survey->spacing));
    return 0;
}

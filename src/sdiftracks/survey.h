// The first reading of the input: the whole file checked, its frames and
// matrices counted, the stream taken, and the figures that decide how the
// second reading writes the output (keep or resample, the hop, how far
// breakpoints may trail the frame times).
#ifndef TRACKWELD_SDIFTRACKS_SURVEY_H
#define TRACKWELD_SDIFTRACKS_SURVEY_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "sdiftracks/frame_rows.h"
#include "sdiftracks/median_sketch.h"
#include "sdiftracks/options.h"
#include "sdiftracks/track_input.h"

struct InputSurvey {
    int32_t header_size = 0, format_version = 0, types_version = 0;
    FileFigures figures;
    PassedOver passed;
    int64_t track_frames[TRACK_KINDS] = {0, 0, 0};
    bool stream_known = false;
    int32_t stream_id = 0;

    // The track frames of the stream.
    int64_t frames = 0;
    double first_time = 0.0, last_time = 0.0;   // first and last frame time
    int64_t steps = 0;                          // steps between consecutive frame times
    double least_step = 0.0, most_step = 0.0;
    bool times_rise = true;   // every step above 0
    MedianSketch frame_steps;

    // Their rows as breakpoints.
    int64_t breakpoints = 0;
    double latest_breakpoint = 0.0;   // the greatest finite breakpoint time
    double lag = 0.0;                 // how far a breakpoint falls behind the greatest frame time before it
    MedianSketch spacing;             // time from each breakpoint to its partial's next
    int64_t most_partials = 0;        // the most partials known at once: in one frame, or
                                      // remembered across breakpoint frames

    // What keeping the frames as they are would drop.
    RowCounts keep_counts;
};

// Reads the whole of stream; 0, -1 with fault saying where and why the file
// stops, or -2 with fault saying that it holds no track frames.
int survey_input(FILE *stream, const TracksOptions *options, InputSurvey *survey, std::string *fault);

// True when the output is resampled on a grid: RBEP frames, or --hop.
bool survey_resamples(const InputSurvey *survey, const TracksOptions *options);

// True when the stream's frames are partials' own breakpoints, not frames
// of a common grid in which a partial missing from a frame has ended.
bool survey_breakpoint_based(const InputSurvey *survey);

// The hop: --hop, else the median spacing of each partial's breakpoints.
double survey_hop(const InputSurvey *survey, const TracksOptions *options);

// True when the frame times step by one step throughout (to 1e-4 of it,
// and the rounding of times written as float32).
bool survey_regular(const InputSurvey *survey);

// How the second reading writes the output.
struct TracksPlan {
    bool resample = false;
    bool breakpoint_based = false;
    double hop = 0.0;
    int64_t last_k = 0;   // the last grid frame
    double lag = 0.0;
    double close_after = 0.0;   // a partial silent this long has ended
};

// The largest grid sdiftracks writes.
const int64_t MOST_GRID_FRAMES = 100000000;

// 0 with plan filled, or -1 with fault saying why no grid can be made.
int plan_tracks(const InputSurvey *survey, const TracksOptions *options, TracksPlan *plan, std::string *fault);

#endif

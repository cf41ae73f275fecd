// The first reading of the input: the whole file checked, its frames and
// matrices counted, the stream taken, and the figures that decide how the
// second reading writes the output (keep or resample, the hop, how far
// breakpoints may trail the frame times).
#ifndef TRACKWELD_SDIFTRACKS_SURVEY_H
#define TRACKWELD_SDIFTRACKS_SURVEY_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "sdiftracks/chord_sequence.h"
#include "sdiftracks/frame_rows.h"
#include "sdiftracks/grid_fit.h"
#include "sdiftracks/median_sketch.h"
#include "sdiftracks/options.h"
#include "sdiftracks/track_input.h"

struct InputSurvey {
    int32_t header_size = 0, format_version = 0, types_version = 0;
    FileFigures figures;
    PassedOver passed;
    int64_t track_frames[TRACK_KINDS] = {0, 0, 0, 0};
    bool stream_known = false;
    int32_t stream_id = 0;   // of the chord frames for a chord sequence
    int64_t frames_by_matrices = 0;   // frames whose size disagrees with their matrices, read by these

    // The track frames of the stream.
    int64_t frames = 0;
    double first_time = 0.0, last_time = 0.0;   // first and last frame time
    int64_t steps = 0;                          // steps between consecutive frame times
    double least_step = 0.0, most_step = 0.0;
    bool times_rise = true;   // every step above 0
    MedianSketch frame_steps;
    GridFit grid;   // whether their times lie on a grid with points missing

    // Their rows as breakpoints.
    int64_t breakpoints = 0;
    double latest_breakpoint = 0.0;   // the greatest finite breakpoint time
    double lag = 0.0;                 // how far a breakpoint falls behind the greatest frame time before it
    MedianSketch spacing;             // time from each breakpoint to its partial's next
    double spacing_total = 0.0;       // the sum of those times, those above 0
    int64_t most_partials = 0;        // the most partials known at once: in one frame, or
                                      // remembered across breakpoint frames

    // Found by a reading of the frames alone (see survey_input): the file's
    // bytes are the output's were every frame kept as read: the output's
    // file header, then nothing but 1TRC frames of the stream to the end of
    // the file, each of one float32 1TRC matrix of four columns whose rows
    // need no cleaning and of the size that matrix gives it. bytes: the
    // length read.
    bool bytes_as_output = false;
    int64_t bytes = 0;

    // What keeping the frames as they are would drop: for --info alone.
    RowCounts keep_counts;

    // The rows of every track and chord frame taken.
    double largest_amp = 0.0;     // the largest finite amplitude
    int64_t low_rows = 0;         // rows of a frequency above 0 and below LOW_FREQUENCY
    double lowest_freq = 0.0;     // the lowest of these

    // A chord sequence: chord frames, and no track frames.
    bool chord_sequence = false;
    ChordGrid chords;   // their chords and partials counted as the grid would take them
    double first_chord_time = 0.0;
};

// Rows below this frequency, in Hz, are worth a mention in --info.
const double LOW_FREQUENCY = 20.0;

// Reads the whole of stream; 0, -1 with fault saying where and why the file
// stops, or -2 with fault saying that it holds no track frames. With
// frames_first, when the options leave the output to be the input's bytes,
// stream is read first for its frames alone: if they are what the output
// would hold, kept on their grid, the figures of the rows (breakpoint
// spacings and lag, the partials known at once, amplitudes and low rows,
// keep_counts) are left unset, as nothing uses them then; else stream is
// read again from its start, for everything.
int survey_input(FILE *stream, const TracksOptions *options, bool frames_first, InputSurvey *survey,
                 std::string *fault);

// True when the output is resampled on a grid: RBEP frames, or --hop.
bool survey_resamples(const InputSurvey *survey, const TracksOptions *options);

// True when the stream's frames are partials' own breakpoints, not frames
// of a common grid in which a partial missing from a frame has ended.
bool survey_breakpoint_based(const InputSurvey *survey);

// The hop: --hop, else the median spacing of each partial's breakpoints.
double survey_hop(const InputSurvey *survey, const TracksOptions *options);

// The track frames counted by kind, as "12 1TRC, 3 RBEP": the kinds found,
// in the order of TrackKind; the 1MRK frames only of a chord sequence, whose
// other track frames are none.
std::string track_frame_counts(const InputSurvey *survey);

// How the second reading writes the output.
struct TracksPlan {
    bool chords = false;     // a chord sequence, given on the grid of hop
    bool regrid = false;     // frames kept on the grid of step from t0, at k x step for k = 1, 2, ...
    double step = 0.0, t0 = 0.0;
    bool shifted = false;      // t0 is not one step after 0: the frames move by step - t0
    int64_t grid_points = 0;   // grid points from t0 to the last frame
    int64_t added = 0;         // empty frames written at missing grid points
    bool no_grid = false;      // resampled on the median frame step for want of a grid
    double least_amp = 0.0;    // --min-amp as an amplitude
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

// The rows the survey read: of the track frames, or of a chord sequence's
// 1TRC matrices.
int64_t survey_rows(const InputSurvey *survey);

// The most bytes the output can take under the plan: the file header, then
// per frame its header and matrix header (40 bytes) and 16 bytes a row.
// Frames kept hold the input's rows, with an empty frame at each missing
// grid point. A chord sequence's grid holds at each point the partials
// sounding there; a resampled grid at most the most partials known at once
// in each of its frames, and at most the rows its partials' breakpoint
// spacings span.
double output_size_bound(const InputSurvey *survey, const TracksPlan *plan);

// What the run passes over under the plan: chord frames are passed over
// as 1MRK frames unless the file is a chord sequence.
PassedOver planned_passed_over(const InputSurvey *survey, const PassedOver *passed, const TracksPlan *plan);

#endif

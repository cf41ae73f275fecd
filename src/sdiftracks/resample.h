// Resampling partials on the grid t = k x hop, k = 1, 2, ...: breakpoints
// join into partials by their index; at each grid time inside a partial's
// span, frequency and amplitude interpolate linearly between the breakpoints
// around it and the phase follows the smoothest cubic that meets both
// breakpoints' phases and frequencies. Only partials alive near the reading
// position are held, each with its breakpoints not yet passed by the grid.
#ifndef TRACKWELD_SDIFTRACKS_RESAMPLE_H
#define TRACKWELD_SDIFTRACKS_RESAMPLE_H

#include <cmath>
#include <cstdint>
#include <vector>

#include "sdiftracks/frame_rows.h"
#include "sdiftracks/index_table.h"
#include "sdiftracks/track_input.h"

struct Breakpoint {
    double time;
    double freq;   // Hz
    double amp;
    double phase;   // radians
};

// The value of a partial between two breakpoints at time t (a.time <= t <=
// b.time, a.time < b.time).
Breakpoint interpolate_breakpoints(const Breakpoint &a, const Breakpoint &b, double t);

struct Partial {
    double index;
    // Rising in time; from first on, the first at or before the grid's
    // position. Those before first the grid has passed: they leave from the
    // front when they are as many as the others, or at once when few are
    // held. The grid trails the input by up to the time a partial may stay
    // silent, so that a partial may hold many.
    std::vector<Breakpoint> breakpoints;
    size_t first;
    double latest;   // the time of the latest breakpoint, read as often as breakpoints come
    int64_t given_in;   // the number of the track frame that gave it a breakpoint last
    bool open;                            // more breakpoints may come
    // Its row's place in the grid frame given last, in rising frequency, or
    // NO_GRID_RANK when it gave none there.
    size_t rank;
};

const size_t NO_GRID_RANK = static_cast<size_t>(-1);

// Where a row of a grid frame comes from: its partial's position, and the
// breakpoints it lies between (to null when the row is from's own value).
struct GridRowSource {
    size_t partial;
    const Breakpoint *from, *to;
};

// The clones of the loop that works out the values of a grid frame's rows,
// one chosen at run time: one row at a time, two at once in SSE2's
// registers, or four in AVX's. Every clone gives the same values to the bit.
enum GridRowsClone { GRID_ROWS_SCALAR, GRID_ROWS_SSE2, GRID_ROWS_AVX };

// True when this build and processor can run clone.
bool grid_rows_clone_runs(GridRowsClone clone);

// The fastest clone that runs.
GridRowsClone best_grid_rows_clone();

// The values at t of the n rows of sources, into values, by the clone given
// (one that runs).
void grid_row_values(const GridRowSource *sources, size_t n, double t, GridRowsClone clone, Breakpoint *values);

struct ResampleCounts {
    int64_t breakpoints = 0;    // taken into partials
    int64_t unusable = 0;       // index, time, frequency, amplitude or phase not finite, or frequency not above 0
    int64_t out_of_order = 0;   // not after the latest breakpoint of its partial
    int64_t late = 0;           // before grid frames already written
    int64_t partials = 0;       // partials begun
};

struct Resampler {
    double hop = 0.0;
    int64_t last_k = 0;              // the last grid frame to give
    bool breakpoint_based = false;   // else a partial missing from a frame has ended
    double lag = 0.0;                // how far breakpoints trail the greatest frame time
    double close_after = 0.0;        // breakpoint-based: a partial silent this long behind the input has ended
    double greatest_frame_time = 0.0;
    bool any_frame = false;
    double final_limit = -INFINITY;   // the grid frames before it are final, as the frame taken last left them
    int64_t next_k = 1;   // the next grid frame to give
    std::vector<Partial> partials;
    IndexTable open_by_index;   // index -> position in partials
    ResampleCounts counts;
    int64_t frames_taken = 0;
    // The positions of the open partials of the rows of the frame before, in
    // their order, and of this frame's so far: rows mostly come in the same
    // order frame after frame, so that the partial of the row after the one
    // last found is looked at first.
    std::vector<size_t> order, next_order;
    size_t cursor = 0;
    // The grid frame being given: where each row comes from, and the rows'
    // order by frequency as the frame before left it, then sorted.
    std::vector<GridRowSource> sources;
    std::vector<Breakpoint> values;   // the rows' values, in the order of sources
    GridRowsClone clone = GRID_ROWS_SCALAR;
    std::vector<uint64_t> row_keys, new_row_keys;
    std::vector<OutRow> sorted_rows;
    size_t ranked = 0;   // rows of the grid frame given last
};

void start_resampler(Resampler *r, double hop, int64_t last_k, bool breakpoint_based, double lag, double close_after);

// Takes the rows of one track frame as breakpoints.
void resample_frame(Resampler *r, double frame_time, const std::vector<TrackRow> &rows);

// The grid time of frame k.
double grid_time(const Resampler *r, int64_t k);

// Gives the rows of the next grid frame when no later input can change it
// (all remaining frames when at_end): 1 with *k and rows set, 0 when the
// next frame is not final yet or the grid is done. The rows come by rising
// float32 frequency, those of one frequency in the order of their partials'
// births, as a stable sort of the rows in that order would leave them.
int next_grid_frame(Resampler *r, bool at_end, int64_t *k, std::vector<OutRow> *rows);

#endif

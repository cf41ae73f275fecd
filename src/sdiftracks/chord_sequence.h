// Chord sequences on a grid: each partial of a chord frame is held at its
// frequency and amplitude from the frame that begins its index to the frame
// that ends it (or the last frame), its phase running on from its value at
// the start, and given at t = k x hop, k = 1, 2, .... A partial sounds at
// the grid times from its beginning up to, not including, its end; one
// never ended sounds up to and including the last frame's time.
#ifndef TRACKWELD_SDIFTRACKS_CHORD_SEQUENCE_H
#define TRACKWELD_SDIFTRACKS_CHORD_SEQUENCE_H

#include <cstdint>
#include <vector>

#include "sdiftracks/frame_rows.h"
#include "sdiftracks/track_input.h"

// The grid of a chord sequence when --hop is not given.
const double CHORD_HOP = 0.01;

struct ChordPartial {
    double index;
    double begin;   // seconds
    double freq, amp, phase;
};

struct ChordCounts {
    int64_t chords = 0;             // chord frames that begin a partial
    int64_t partials = 0;           // partials begun
    int64_t unusable = 0;           // rows of non-finite values or frequency not above 0
    int64_t sounding = 0;           // rows of a partial already sounding
    int64_t without_values = 0;     // indices begun without a row
    int64_t out_of_order = 0;       // chord frames before the one ahead of them, or at no finite time
};

struct ChordGrid {
    double hop = 0.0;
    int64_t last_k = 0;
    int64_t next_k = 1;
    double latest = 0.0;   // the latest chord frame's time
    bool any_frame = false;
    std::vector<ChordPartial> sounding;
    ChordCounts counts;
    double rows_before_latest = 0.0;   // rows at the grid points before the latest frame, as counted
};

void start_chord_grid(ChordGrid *g, double hop, int64_t last_k);

// Whether a chord frame at time comes in order; one that does not is
// counted and is to be passed over.
bool chord_frame_in_order(ChordGrid *g, double time);

// Takes a chord frame that came in order, once every grid frame before its
// time has been given: first the partials it ends, then those it begins.
// A row of an index not sounding begins it, as does a 1BEG index with a row.
void take_chord_frame(ChordGrid *g, double time, const std::vector<double> &begins,
                      const std::vector<double> &ends, const std::vector<TrackRow> &rows);

// Counts, without giving them, the rows of the grid points from the next
// one to the last before time (every partial sounding at each) into
// rows_before_latest, and moves the next grid point past them: for a reading
// that knows no last grid frame yet. Call it where next_chord_grid_frame
// would give those frames, before take_chord_frame.
void count_chord_grid_rows(ChordGrid *g, double before);

// Gives the next grid frame before time (up to the last grid frame when
// at_end): 1 with *k and rows set, 0 when there is none.
int next_chord_grid_frame(ChordGrid *g, double before, bool at_end, int64_t *k, std::vector<OutRow> *rows);

#endif

// The steps of an edit, in the order they are applied: selections of
// records, tracks, frequencies and levels, and transformations of
// frequency, level and time. Tracks and records are numbered as the input's
// own, as mqdump --csv shows them, whatever steps come before.
#ifndef TRACKWELD_MQEDIT_EDIT_STEPS_H
#define TRACKWELD_MQEDIT_EDIT_STEPS_H

#include <string>
#include <vector>

// Track numbers from 1: single numbers and inclusive ranges, sorted and
// merged.
struct TrackList {
    std::vector<long> from, to;
};

enum StepKind {
    STEP_FRAMES,       // keep records first to last
    STEP_MIN_LENGTH,   // keep tracks of at least count records
    STEP_MIN_LEVEL,    // keep tracks whose loudest peak reaches value dB re amplitude 1
    STEP_BAND,         // keep peaks from low to high Hz
    STEP_TRACKS,       // keep the tracks listed
    STEP_DROP_TRACKS,  // drop the tracks listed
    STEP_TRANSPOSE,    // frequencies times 2^(value / 1200)
    STEP_SHIFT,        // frequencies plus value Hz
    STEP_GAIN,         // amplitudes times 10^(value / 20)
    STEP_STRETCH       // time between records times value
};

struct EditStep {
    StepKind kind = STEP_FRAMES;
    double value = 0;            // cents, Hz, dB, factor or level
    double low = 0, high = 0;    // band
    long first = 0, last = -1;   // frames (last -1: to the end)
    long count = 0;              // min-length
    TrackList tracks;            // tracks, drop-tracks; for a transformation, the tracks it changes
    bool scoped = false;         // a transformation limited to tracks
};

// Reads "N", "N-M" and lists of them separated by commas; 0, or -1.
int parse_track_list(const char *text, TrackList *list);

// Adds the numbers and ranges of other to list.
void merge_track_list(TrackList *list, long from, long to);

bool in_track_list(const TrackList &list, long track);

// The step's name as an option ("--transpose").
const char *step_option_name(StepKind kind);

#endif

// The passes over the input. The survey, needed only by tests on whole
// tracks, follows every track to its end and keeps one bit a track: whether
// it passes them. The edit pass then walks the records once more, decides
// for each peak whether it is kept and with what values, and hands the
// records to the writer; tracks cut short are closed on zero-amplitude
// peaks, and the counts of the summary are gathered on the way.
#ifndef TRACKWELD_MQEDIT_EDIT_PASS_H
#define TRACKWELD_MQEDIT_EDIT_PASS_H

#include <cstdio>
#include <vector>

#include "mqedit/edit_plan.h"
#include "mqedit/out_records.h"
#include "mqfile/mq_reader.h"

// What the edit pass found, for the header and the summary.
struct EditTally {
    long records_in = 0;
    long peaks_in = 0;
    long peaks_added = 0;      // births and deaths at the cuts
    long tracks_in = 0;
    long tracks_kept = 0;      // with at least one peak written
    long tracks_cut = 0;       // kept, but not whole
    long tracks_ended = 0;     // ended where a transformation left 0 Hz to half the sample rate
    long first_written = 0;    // input record the first record written stands for (-1: one put before)
    long last_written = -1;    // the same for the last record written that the input holds
    OutFigures figures;
};

// True when the records written are the input's own: every record and peak
// kept, none added, no value changed.
bool records_unchanged(const EditTally &tally, const EditPlan &plan);

// Tracks passing the survey's tests, by number (bit 0 unused).
using TrackChoice = std::vector<bool>;

// The survey over the walk from the input's start; false when the records
// stop short (the reader then says why).
bool survey_tracks(FILE *stream, const EditPlan &plan, TrackChoice *choice, MqReader *failed);

// The edit pass from the input's start, writing to out (null: the figures
// only); false when the records stop short (*failed holds the reader) or a
// record would hold too many peaks (tally->figures.too_full).
bool edit_records(FILE *stream, const EditPlan &plan, const TrackChoice *choice, double srate, double period,
                  FILE *out, EditTally *tally, MqReader *failed);

#endif

// An edit's steps gathered into what each pass needs: the record range, the
// tests on whole tracks, the steps applied peak by peak in their order, the
// time factor, and whether phases must be carried anew.
#ifndef TRACKWELD_MQEDIT_EDIT_PLAN_H
#define TRACKWELD_MQEDIT_EDIT_PLAN_H

#include <vector>

#include "mqedit/edit_steps.h"

struct EditPlan {
    long first = 0, last = -1;              // records kept (the --frames ranges intersected)
    bool no_records = false;                // ranges that do not meet
    std::vector<TrackList> keep_lists;      // a track must be in each
    std::vector<TrackList> drop_lists;      // and in none of these
    long min_length = 0;                    // records; 0: no test
    bool level_test = false;
    double min_amp = 0;                     // loudest peak of the input's track at least this
    std::vector<EditStep> peak_steps;       // band, transpose, shift, gain, in order
    double stretch = 1.0;
    bool carry_phases = false;              // a frequency or time changed
    bool changes_frequency = false, changes_level = false, changes_time = false;
};

EditPlan make_edit_plan(const std::vector<EditStep> &steps);

// The survey before the edit is needed for tests that look at whole tracks.
inline bool plan_needs_survey(const EditPlan &plan)
{
    return plan.min_length > 0 || plan.level_test;
}

#endif

// Gathering the steps. A --min-level counts the gains that come before it
// and change every track, so that "--gain -6 --min-level -40" tests the
// levels as they will be written.
#include "mqedit/edit_plan.h"

#include <algorithm>
#include <cmath>

EditPlan make_edit_plan(const std::vector<EditStep> &steps)
{
    EditPlan plan;
    double gain_before = 0;   // dB of the whole-file gains so far
    for (const EditStep &step : steps) {
        switch (step.kind) {
        case STEP_FRAMES: {
            long last = plan.last < 0 ? step.last : step.last < 0 ? plan.last : std::min(plan.last, step.last);
            plan.first = std::max(plan.first, step.first);
            plan.last = last;
            if (plan.last >= 0 && plan.first > plan.last)
                plan.no_records = true;
            break;
        }
        case STEP_MIN_LENGTH:
            plan.min_length = std::max(plan.min_length, step.count);
            break;
        case STEP_MIN_LEVEL: {
            double amp = std::pow(10.0, (step.value - gain_before) / 20);
            plan.min_amp = plan.level_test ? std::max(plan.min_amp, amp) : amp;
            plan.level_test = true;
            break;
        }
        case STEP_TRACKS:
            plan.keep_lists.push_back(step.tracks);
            break;
        case STEP_DROP_TRACKS:
            plan.drop_lists.push_back(step.tracks);
            break;
        case STEP_BAND:
            plan.peak_steps.push_back(step);
            break;
        // A transformation that changes nothing is left out, so that it
        // does not end a track at a frequency the input already holds.
        case STEP_TRANSPOSE:
        case STEP_SHIFT:
            if (step.value != 0) {
                plan.peak_steps.push_back(step);
                plan.changes_frequency = true;
            }
            break;
        case STEP_GAIN:
            if (step.value != 0) {
                plan.peak_steps.push_back(step);
                plan.changes_level = true;
                if (!step.scoped)
                    gain_before += step.value;
            }
            break;
        case STEP_STRETCH:
            plan.stretch *= step.value;
            if (step.value != 1)
                plan.changes_time = true;
            break;
        }
    }
    plan.carry_phases = plan.changes_frequency || plan.changes_time;
    return plan;
}

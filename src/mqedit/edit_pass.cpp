// The two passes. Both follow the links with mqdump's follow_link and
// number the tracks by its rule (a peak no followed link reaches begins the
// next track), so that a track is the one mqdump --csv shows under the same
// number. What a track carries (its number, length, loudest peak, flags)
// goes from a peak to the one its link is followed into, in arrays for the
// next record, so that nothing is held for a track beyond the two records
// around it but the survey's one bit. Both take the records' bytes in
// blocks (block_input) and decode in place only the fields they use: the
// survey each peak's amplitude and link, the edit pass a peak's phase only
// once it is kept.
#include "mqedit/edit_pass.h"

#include <algorithm>
#include <cmath>

#include "byte_order/byte_order.h"
#include "mqedit/block_input.h"
#include "linking/phase.h"
#include "mqdump/tracks.h"
#include "phase/angles.h"
#include "phase/remainder_two_pi.h"
#include "command_line/record_range.h"

namespace {

// What a track has met so far, carried from peak to peak. Held wider than
// a byte: a store of a byte could alias anything, and the record loop would
// load all it uses again after each.
using TrackFlags = uint32_t;
enum TrackFlag : TrackFlags {
    FLAG_KEPT = 1,     // a peak written
    FLAG_LEFT = 2,     // a peak not written
    FLAG_ENDED = 4,    // a transformation took it outside the frequency range
    FLAG_PASSED = 8    // the track lists or the survey leave it out
};

bool track_listed(const EditPlan &plan, long track)
{
    for (const TrackList &list : plan.keep_lists)
        if (!in_track_list(list, track))
            return false;
    for (const TrackList &list : plan.drop_lists)
        if (in_track_list(list, track))
            return false;
    return true;
}

void keep_failed_reader(const MqReader *reader, MqReader *failed)
{
    failed->ending = reader->ending;
    failed->records_read = reader->records_read;
    failed->bad_framelen = reader->bad_framelen;
    failed->bytes_left = reader->bytes_left;
    failed->read_errno = reader->read_errno;
}

} // namespace

namespace {

// What a track carries from peak to peak in the survey: its number, its
// records so far, its loudest peak so far.
struct SurveyCarry {
    long id;
    long length;
    float loudest;
};

} // namespace

bool survey_tracks(FILE *stream, const EditPlan &plan, TrackChoice *choice, MqReader *failed)
{
    BlockInput input;
    choice->assign(1, false);
    if (open_block_input(&input, stream) != 0) {
        keep_failed_reader(&input.reader, failed);
        close_block_input(&input);
        return false;
    }
    LinkFollow links;
    std::vector<SurveyCarry> carry, next_carry;
    long numbered = 0;
    // Each record is surveyed once the framelen of the one after it, which
    // bounds the links that can be followed, is known.
    long framelen = block_framelen(&input);
    const unsigned char *peaks = framelen >= 0 ? block_peaks(&input, framelen) : nullptr;
    while (peaks != nullptr) {
        long next_count = block_framelen(&input);
        if (next_count < 0)
            next_count = 0;
        const size_t n = static_cast<size_t>(framelen), following = static_cast<size_t>(next_count);
        begin_following_counts(&links, n, next_count);
        carry.swap(next_carry);
        carry.resize(n);
        next_carry.resize(following);
        uint32_t *reached = links.next_reached_by.data();
        const uint32_t *reached_by = links.reached_by.data();
        const unsigned char *at = peaks;
        for (size_t i = 0; i < n; i++, at += MQ_PEAK_RECORD_SIZE) {
            float amp = be_float_at(at);
            long link = static_cast<int16_t>(be16_at(at + 12));
            SurveyCarry c = reached_by[i] != 0 ? SurveyCarry{carry[i].id, carry[i].length + 1, std::max(carry[i].loudest, amp)}
                                               : SurveyCarry{++numbered, 1, amp};
            long next = follow_link(reached, next_count, i, link);
            if (next >= 0) {
                next_carry[static_cast<size_t>(next)] = c;
                continue;
            }
            if (choice->size() <= static_cast<size_t>(c.id))
                choice->resize(static_cast<size_t>(c.id) + 1, false);
            (*choice)[static_cast<size_t>(c.id)] =
                c.length >= plan.min_length && (!plan.level_test || static_cast<double>(c.loudest) >= plan.min_amp);
        }
        framelen = next_count;
        peaks = input.reader.ending == RECORDS_GOING ? block_peaks(&input, framelen) : nullptr;
    }
    bool clean = input.reader.ending == RECORDS_END_CLEAN;
    if (!clean)
        keep_failed_reader(&input.reader, failed);
    close_block_input(&input);
    return clean;
}

namespace {

// The edit pass's state for one run.
struct EditState {
    const EditPlan *plan;
    const TrackChoice *choice;
    double nyquist;
    double period;                     // seconds between the records written
    long lo, hi;                       // input records that have a record written (hi -1: to the end)
    OutWriter writer;
    std::vector<TrackFlags> flags, next_flags;
    std::vector<int32_t> kept_at, prev_kept_at;   // index among the written record's kept peaks, -1 if not kept
    std::vector<double> factors;       // of each peak step: the frequency ratio or the amplitude factor
    bool every_track = true;           // no test on tracks: each peak of the range is kept, but for the peak steps
    bool number_tracks = false;        // a test or a step looks at track numbers
    bool need_ids = false;             // a step looks at the track numbers of every peak
    std::vector<long> ids, next_ids;   // the track of each peak, as mqdump --csv numbers them
    long tracks_numbered = 0;
    LinkFollow links;
    EditTally *tally;
};

// Whether the track lists and the survey keep the track.
bool track_chosen(const EditState *s, long track)
{
    size_t t = static_cast<size_t>(track);
    return track_listed(*s->plan, track) && (s->choice == nullptr || (t < s->choice->size() && (*s->choice)[t]));
}

void count_track_end(EditState *s, TrackFlags flags)
{
    s->tally->tracks_in++;
    if (flags & FLAG_KEPT) {
        s->tally->tracks_kept++;
        if (flags & FLAG_LEFT)
            s->tally->tracks_cut++;
    }
    if (flags & FLAG_ENDED)
        s->tally->tracks_ended++;
}

bool in_scope(const EditStep &step, long track)
{
    return !step.scoped || in_track_list(step.tracks, track);
}

// Runs the peak steps on one peak; false when it is not kept (and sets
// FLAG_ENDED when a transformation took it outside the range).
bool apply_peak_steps(const EditState *s, long track, double *freq, double *amp, TrackFlags *flags)
{
    const std::vector<EditStep> &steps = s->plan->peak_steps;
    for (size_t n = 0; n < steps.size(); n++) {
        const EditStep &step = steps[n];
        switch (step.kind) {
        case STEP_BAND:
            if (!(*freq >= step.low && *freq <= step.high))
                return false;
            break;
        case STEP_TRANSPOSE:
        case STEP_SHIFT:
            if (!in_scope(step, track))
                break;
            if (step.kind == STEP_TRANSPOSE)
                *freq *= s->factors[n];
            else
                *freq += step.value;
            if (!(*freq > 0 && *freq < s->nyquist)) {
                *flags |= FLAG_ENDED;
                return false;
            }
            break;
        case STEP_GAIN:
            if (in_scope(step, track))
                *amp *= s->factors[n];
            break;
        default:
            break;
        }
    }
    return true;
}

bool record_written(const EditState *s, long k)
{
    return k >= s->lo && (s->hi < 0 || k <= s->hi);
}

// The kept peaks of record k-1 whose track goes no further are ended by a
// death in record k's record (added at the end of the input when there is
// none).
void add_deaths(EditState *s, long k, OutRecord *prev)
{
    if (prev == nullptr)
        return;
    OutRecord *cur = nullptr;
    for (size_t d = 0; d < prev->kept_count; d++) {
        OutPeak &p = prev->kept[d];
        if (p.target != -1 || p.amp == 0.0f)
            continue;   // carried on into a kept peak, or silent already
        if (cur == nullptr && (cur = open_record(&s->writer, k)) == nullptr)
            cur = add_record(&s->writer, k);
        float phase = death_phase(p.phase, p.freq, s->period);
        wrap_phase(&phase);
        p.target = -2 - static_cast<int32_t>(cur->added.size());
        s->tally->peaks_added++;
        cur->added.push_back({0.0f, p.freq, phase, -1});
    }
}

// One input record: its kept peaks into its record, births into the record
// before, deaths of the tracks that stop into its own. The links are
// followed here as mqdump follows them (follow_link), and the tracks
// numbered as it numbers them: a peak no link reaches begins the next.
void edit_record(EditState *s, long k, const unsigned char *peaks, size_t n, long following)
{
    const EditPlan &plan = *s->plan;
    LinkFollow *links = &s->links;
    begin_following_counts(links, n, following);
    const size_t next_count = static_cast<size_t>(following);
    s->flags.swap(s->next_flags);
    s->flags.resize(n, 0);
    s->next_flags.assign(next_count, 0);
    s->ids.swap(s->next_ids);
    s->ids.resize(n, 0);
    s->next_ids.resize(next_count);
    s->prev_kept_at.swap(s->kept_at);
    s->kept_at.resize(n);
    OutRecord *prev = open_record(&s->writer, k - 1);
    OutRecord *cur = record_written(s, k) ? add_record(&s->writer, k) : nullptr;
    // The kept peaks are written in place, one field at a time.
    int32_t count = 0;
    OutPeak *kept_peaks = nullptr;
    if (cur != nullptr) {
        if (cur->kept.size() < n)
            cur->kept.resize(n);
        kept_peaks = cur->kept.data();
    }
    const bool in_range = !plan.no_records && in_record_range(plan.first, plan.last, k);
    const bool plain = s->every_track && plan.peak_steps.empty() && !plan.carry_phases;
    uint32_t *reached = links->next_reached_by.data();
    const uint32_t *reached_by = links->reached_by.data();
    const long follow_count = links->next_count;
    TrackFlags *flags_of = s->flags.data(), *next_flags = s->next_flags.data();
    long *ids = s->ids.data(), *next_ids = s->next_ids.data();
    int32_t *kept_at = s->kept_at.data();
    const int32_t *prev_kept_at = s->prev_kept_at.data();
    OutPeak *before_peaks = prev != nullptr ? prev->kept.data() : nullptr;
    // What the plan asks, in locals the loop keeps in registers.
    const bool number_tracks = s->number_tracks, every_track = s->every_track, need_ids = s->need_ids;
    const bool has_steps = !plan.peak_steps.empty(), carry_phases = plan.carry_phases;
    const double period = s->period;
    long numbered = s->tracks_numbered;
    const unsigned char *at = peaks;
    for (size_t i = 0; i < n; i++, at += MQ_PEAK_RECORD_SIZE) {
        TrackFlags flags = flags_of[i];
        long track = 0;
        // Whether the lists and the survey keep a track is decided at its
        // first peak and carried on in its flags.
        if (reached_by[i] == 0) {
            if (number_tracks) {
                track = ++numbered;
                if (!every_track && !track_chosen(s, track))
                    flags |= FLAG_PASSED;
            }
        } else if (need_ids) {
            track = ids[i];
        }
        double freq = be_float_at(at + 4), amp = be_float_at(at);
        bool kept = in_range && (plain || (!(flags & (FLAG_ENDED | FLAG_PASSED)) &&
                                           (!has_steps || apply_peak_steps(s, track, &freq, &amp, &flags))));
        flags |= kept ? FLAG_KEPT : FLAG_LEFT;
        int32_t at_kept = -1;
        if (kept) {
            long pred = static_cast<long>(reached_by[i]) - 1;
            int32_t pd = pred >= 0 && before_peaks != nullptr ? prev_kept_at[pred] : -1;
            OutPeak &p = kept_peaks[count];
            p.amp = static_cast<float>(amp);
            p.freq = static_cast<float>(freq);
            p.phase = be_float_at(at + 8);
            p.target = -1;
            if (pd >= 0) {
                OutPeak &before = before_peaks[pd];
                if (carry_phases) {
                    // Reduced in double precision; the rounding to single
                    // precision may leave it a step beyond pi.
                    double phase = before.phase + PI * (static_cast<double>(before.freq) + p.freq) * period;
                    p.phase = static_cast<float>(remainder_two_pi(phase));
                    wrap_phase(&p.phase);
                }
                before.target = count;
            } else if (p.amp != 0.0f) {
                if (prev == nullptr) {   // before the first record written
                    prev = add_record_before(&s->writer, k - 1);
                    s->tally->first_written = k - 1;
                }
                float phase = birth_phase(p.phase, p.freq, period);
                wrap_phase(&phase);
                prev->added.push_back({0.0f, p.freq, phase, count});
                s->tally->peaks_added++;
            }
            at_kept = count++;
        }
        kept_at[i] = at_kept;
        long next = follow_link(reached, follow_count, i, static_cast<int16_t>(be16_at(at + 12)));
        if (next >= 0) {
            next_flags[next] = flags;
            if (need_ids)
                next_ids[next] = track;
        } else {
            count_track_end(s, flags);
        }
    }
    s->tracks_numbered = numbered;
    if (cur != nullptr)
        cur->kept_count = static_cast<size_t>(count);
    add_deaths(s, k, prev);
    merge_record(&s->writer, k - 1);
    if (cur != nullptr && s->tally->last_written < k)
        s->tally->last_written = k;
}

} // namespace

bool edit_records(FILE *stream, const EditPlan &plan, const TrackChoice *choice, double srate, double period,
                  FILE *out, EditTally *tally, MqReader *failed)
{
    EditState s;
    s.plan = &plan;
    s.choice = choice;
    s.nyquist = srate / 2;
    s.period = period;
    s.lo = plan.first > 0 ? plan.first - 1 : 0;
    s.hi = plan.last >= 0 ? plan.last + 1 : -1;
    s.tally = tally;
    s.every_track = plan.keep_lists.empty() && plan.drop_lists.empty() && choice == nullptr;
    for (const EditStep &step : plan.peak_steps)
        s.need_ids = s.need_ids || step.scoped;
    s.number_tracks = s.need_ids || !s.every_track;
    for (const EditStep &step : plan.peak_steps)
        s.factors.push_back(step.kind == STEP_TRANSPOSE ? std::exp2(step.value / 1200)
                            : step.kind == STEP_GAIN    ? std::pow(10.0, step.value / 20)
                                                        : 1.0);
    *tally = EditTally{};
    tally->first_written = s.lo;
    begin_out_writer(&s.writer, out);
    BlockInput input;
    bool full = false;
    // A record is edited once the framelen of the one after it, which
    // bounds the links that can be followed, is known.
    const unsigned char *peaks = nullptr;
    long framelen = -1;
    if (open_block_input(&input, stream) == 0 && (framelen = block_framelen(&input)) >= 0)
        peaks = block_peaks(&input, framelen);
    while (peaks != nullptr) {
        long next_count = block_framelen(&input);
        edit_record(&s, tally->records_in, peaks, static_cast<size_t>(framelen), next_count < 0 ? 0 : next_count);
        tally->records_in++;
        tally->peaks_in += framelen;
        if (!write_ready_records(&s.writer, false)) {
            full = true;
            break;
        }
        framelen = next_count;
        peaks = input.reader.ending == RECORDS_GOING ? block_peaks(&input, framelen) : nullptr;
    }
    bool clean = input.reader.ending == RECORDS_END_CLEAN;
    if (!clean)
        keep_failed_reader(&input.reader, failed);
    close_block_input(&input);
    if (!clean || full) {
        tally->figures = s.writer.figures;
        return false;
    }
    // After the last record: the tracks still going end in one record more.
    long end = tally->records_in;
    add_deaths(&s, end, open_record(&s.writer, end - 1));
    merge_record(&s.writer, end - 1);
    merge_record(&s.writer, end);
    bool written = write_ready_records(&s.writer, true);
    tally->figures = s.writer.figures;
    return written;
}

bool records_unchanged(const EditTally &tally, const EditPlan &plan)
{
    return tally.figures.records == tally.records_in && tally.peaks_added == 0 &&
           tally.tracks_kept == tally.tracks_in && tally.tracks_cut == 0 && !plan.changes_frequency &&
           !plan.changes_level && !plan.changes_time;
}

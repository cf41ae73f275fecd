// Steps of the additive synthesis. A peak sounds only with finite values
// and a frequency below Nyquist; a link with either end silent, or pointing
// outside the next record, gives no segment. With the running phase, a
// track's phase goes on from the end of its previous segment; a track that
// begins (nothing leads into its first peak) starts from that peak's phase.
#include "mqsynth/synthesis.h"

#include <algorithm>
#include <cmath>
#include <limits>

static constexpr double CYCLES_PER_RADIAN = 0.15915494309189533577; // 1 / (2 pi)

int64_t first_sample_of_record(double rate, double period, long k)
{
    double t = static_cast<double>(k) * period;
    int64_t n = static_cast<int64_t>(std::ceil(t * rate));
    while (n > 0 && static_cast<double>(n - 1) / rate >= t)
        n--;
    while (static_cast<double>(n) / rate < t)
        n++;
    return n;
}

void begin_synthesis(Synthesis *s, PhaseMode mode, OscillatorClone clone, double rate, double period)
{
    s->mode = mode;
    s->clone = clone;
    s->rate = rate;
    s->period = period;
    s->nyquist = rate / 2;
    s->silent_peaks = 0;
}

// Marks which peaks of record may sound, counting those that may not.
static void find_sounding(Synthesis *s, const MqRecord &record, std::vector<unsigned char> *sounds)
{
    sounds->resize(record.size());
    for (size_t i = 0; i < record.size(); i++) {
        const MqPeak &p = record[i];
        bool sounds_ok = std::isfinite(p.amp) && std::isfinite(p.freq) && std::isfinite(p.phase) &&
                         std::fabs(p.freq) < s->nyquist;
        (*sounds)[i] = sounds_ok ? 1 : 0;
        if (!sounds_ok)
            s->silent_peaks++;
    }
}

void hold_first_record(Synthesis *s, long k, const MqRecord &record)
{
    s->record = k;
    s->held = record;
    find_sounding(s, s->held, &s->held_sounds);
    s->held_cycles.assign(record.size(), std::numeric_limits<double>::quiet_NaN());
}

static SegmentEnd end_of(const MqPeak &p, double cycles)
{
    return {p.amp, p.freq, cycles};
}

int64_t prepare_step(Synthesis *s, const MqRecord &next)
{
    const double T = s->period;
    find_sounding(s, next, &s->next_sounds);
    s->next_cycles.assign(next.size(), std::numeric_limits<double>::quiet_NaN());
    s->segments.clear();
    for (size_t i = 0; i < s->held.size(); i++) {
        const MqPeak &a = s->held[i];
        long link = a.link;
        if (link < 1 || link > static_cast<long>(next.size()) || !s->held_sounds[i])
            continue;
        size_t j = static_cast<size_t>(link - 1);
        if (!s->next_sounds[j])
            continue;
        const MqPeak &b = next[j];
        Segment segment;
        if (s->mode == PHASE_CUBIC) {
            segment = cubic_phase_segment(end_of(a, a.phase * CYCLES_PER_RADIAN),
                                          end_of(b, b.phase * CYCLES_PER_RADIAN), T);
        } else {
            double start = s->held_cycles[i];
            if (std::isnan(start))
                start = a.phase * CYCLES_PER_RADIAN;
            segment = running_phase_segment(end_of(a, start), end_of(b, 0), T);
            s->next_cycles[j] = segment_end_cycles(&segment, T);
        }
        s->segments.push_back(segment);
    }
    int64_t first = first_sample_of_record(s->rate, s->period, s->record);
    int64_t end = first_sample_of_record(s->rate, s->period, s->record + 1);
    s->step_first_sample = first;
    s->step_samples = end - first;
    s->step_offset = static_cast<double>(first) / s->rate - static_cast<double>(s->record) * T;
    return s->step_samples;
}

void render_step_piece(Synthesis *s, int64_t from, size_t count, float *out)
{
    const double step = 1.0 / s->rate;
    double start = s->step_offset + static_cast<double>(from) * step;
    count = std::min(count, SYNTH_PIECE_SAMPLES);
    for (const Segment &segment : s->segments) {
        OscillatorPiece piece = oscillator_piece(&segment, start, step);
        add_oscillator_with(s->clone, &piece, out, count);
    }
}

void finish_step(Synthesis *s, MqRecord *next)
{
    s->held.swap(*next);
    s->held_sounds.swap(s->next_sounds);
    s->held_cycles.swap(s->next_cycles);
    s->record++;
}

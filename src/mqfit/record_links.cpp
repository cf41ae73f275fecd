// Handing a record's links to the phase fit: every peak takes its own
// position, with the peak its link leads to (or the next record's first,
// for none), and a weight of 0 when it is no link to count, so that the
// walk takes no branch on the data.
#include "mqfit/record_links.h"

#include <cstddef>
#include <cstdint>

void fit_record_links(PhaseFit *fit, const MqRecord &record, const MqRecord &next)
{
    const size_t n = record.size();
    const size_t next_count = next.size();
    if (n == 0 || next_count == 0)
        return;
    begin_phase_links(fit, n);
    PhaseLinks *step = &fit->step;
    float *phase1 = step->phase1.data(), *freq1 = step->freq1.data();
    float *phase2 = step->phase2.data(), *freq2 = step->freq2.data();
    float *weight = step->weight.data();
    const MqPeak *peaks = record.data(), *targets = next.data();
    for (size_t i = 0; i < n; i++) {
        const MqPeak &p = peaks[i];
        const bool linked = p.link >= 1 && static_cast<size_t>(p.link) <= next_count;
        const MqPeak &q = targets[linked ? p.link - 1 : 0];
        phase1[i] = p.phase;
        freq1[i] = p.freq;
        phase2[i] = q.phase;
        freq2[i] = q.freq;
        // Both amplitudes above 0 make the smaller one so; a link not to
        // count weighs 0.
        const bool counted = linked && p.amp > 0.0f && q.amp > 0.0f;
        weight[i] = counted ? (p.amp < q.amp ? p.amp : q.amp) : 0.0f;
    }
    step->count = n;
    fit_links(fit);
}

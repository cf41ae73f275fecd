// Handing a record's links to the phase fit: every peak takes its own
// position, with the peak its link leads to (or the next record's first,
// for none), and a weight of 0 when it is no link to count, so that the
// walk takes no branch on the data. Where the processor has SSE2, four
// peaks are taken at a time, to the same values.
#include "mqfit/record_links.h"

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The values of peaks from i on, one at a time.
static void gather_links(const MqPeak *peaks, size_t i, size_t n, const MqPeak *targets, size_t next_count,
                         PhaseLinks *step)
{
    float *phase1 = step->phase1.data(), *freq1 = step->freq1.data();
    float *phase2 = step->phase2.data(), *freq2 = step->freq2.data();
    float *weight = step->weight.data();
    for (; i < n; i++) {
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
}

#if defined(__SSE2__)
static_assert(sizeof(MqPeak) == 16 && offsetof(MqPeak, amp) == 0 && offsetof(MqPeak, freq) == 4 &&
                  offsetof(MqPeak, phase) == 8 && offsetof(MqPeak, link) == 12,
              "a peak is four floats' room: amplitude, frequency, phase, then the link in the low half");

// Four peaks' values as amplitudes, frequencies and phases in four lanes.
static inline void peak_lanes(const MqPeak *a, const MqPeak *b, const MqPeak *c, const MqPeak *d, __m128 *amp,
                              __m128 *freq, __m128 *phase, __m128 *rest)
{
    __m128 r0 = _mm_loadu_ps(reinterpret_cast<const float *>(a));
    __m128 r1 = _mm_loadu_ps(reinterpret_cast<const float *>(b));
    __m128 r2 = _mm_loadu_ps(reinterpret_cast<const float *>(c));
    __m128 r3 = _mm_loadu_ps(reinterpret_cast<const float *>(d));
    const __m128 t0 = _mm_unpacklo_ps(r0, r1), t1 = _mm_unpackhi_ps(r0, r1);
    const __m128 t2 = _mm_unpacklo_ps(r2, r3), t3 = _mm_unpackhi_ps(r2, r3);
    *amp = _mm_movelh_ps(t0, t2);
    *freq = _mm_movehl_ps(t2, t0);
    *phase = _mm_movelh_ps(t1, t3);
    *rest = _mm_movehl_ps(t3, t1);
}

// The values of the peaks four at a time, as gather_links gives them: the
// link, a 16-bit number in the low half of the last lane, is taken with
// its sign; min_ps gives its first operand where it is the smaller, as
// the comparison there does. Returns where the peaks left over start.
static size_t gather_links_by_four(const MqPeak *peaks, size_t n, const MqPeak *targets, size_t next_count,
                                   PhaseLinks *step)
{
    float *phase1 = step->phase1.data(), *freq1 = step->freq1.data();
    float *phase2 = step->phase2.data(), *freq2 = step->freq2.data();
    float *weight = step->weight.data();
    const __m128i one = _mm_set1_epi32(1), past = _mm_set1_epi32(static_cast<int32_t>(next_count) + 1);
    const __m128 zero = _mm_setzero_ps();
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 amp, freq, phase, rest;
        peak_lanes(peaks + i, peaks + i + 1, peaks + i + 2, peaks + i + 3, &amp, &freq, &phase, &rest);
        const __m128i link = _mm_srai_epi32(_mm_slli_epi32(_mm_castps_si128(rest), 16), 16);
        const __m128i linked = _mm_and_si128(_mm_cmpgt_epi32(link, _mm_setzero_si128()), _mm_cmplt_epi32(link, past));
        const __m128i at = _mm_and_si128(linked, _mm_sub_epi32(link, one));
        alignas(16) int32_t to[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(to), at);
        __m128 q_amp, q_freq, q_phase, q_rest;
        peak_lanes(targets + to[0], targets + to[1], targets + to[2], targets + to[3], &q_amp, &q_freq, &q_phase,
                   &q_rest);
        const __m128 counted = _mm_and_ps(_mm_castsi128_ps(linked),
                                          _mm_and_ps(_mm_cmpgt_ps(amp, zero), _mm_cmpgt_ps(q_amp, zero)));
        _mm_storeu_ps(phase1 + i, phase);
        _mm_storeu_ps(freq1 + i, freq);
        _mm_storeu_ps(phase2 + i, q_phase);
        _mm_storeu_ps(freq2 + i, q_freq);
        _mm_storeu_ps(weight + i, _mm_and_ps(counted, _mm_min_ps(amp, q_amp)));
    }
    return i;
}
#endif

void fit_record_links(PhaseFit *fit, const MqRecord &record, const MqRecord &next)
{
    const size_t n = record.size();
    const size_t next_count = next.size();
    if (n == 0 || next_count == 0)
        return;
    begin_phase_links(fit, n);
    size_t i = 0;
#if defined(__SSE2__)
    i = gather_links_by_four(record.data(), n, next.data(), next_count, &fit->step);
#endif
    gather_links(record.data(), i, n, next.data(), next_count, &fit->step);
    fit->step.count = n;
    fit_links(fit);
}

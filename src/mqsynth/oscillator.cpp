// The track oscillators. A segment's phase is a polynomial of degree three
// at most; the per-sample loop evaluates it in single precision over a
// stretch of at most a thousand samples or so, takes the fraction of a cycle
// and turns it into a cosine with an odd polynomial, so that it vectorises
// across samples and calls no sine.
#include "mqsynth/oscillator.h"

#include <cmath>

#include "toolkit/cubic_phase.h"

Segment cubic_phase_segment(SegmentEnd a, SegmentEnd b, double T)
{
    CubicPhase c = smoothest_cubic_phase(a.cycles, a.freq, b.cycles, b.freq, T);
    Segment s;
    s.p0 = c.p0;
    s.p1 = c.p1;
    s.p2 = c.p2;
    s.p3 = c.p3;
    s.a0 = a.amp;
    s.a1 = (b.amp - a.amp) / T;
    return s;
}

Segment running_phase_segment(SegmentEnd a, SegmentEnd b, double T)
{
    Segment s;
    s.p0 = a.cycles;
    s.p1 = a.freq;
    s.p2 = (b.freq - a.freq) / (2 * T);
    s.p3 = 0;
    s.a0 = a.amp;
    s.a1 = (b.amp - a.amp) / T;
    return s;
}

double segment_end_cycles(const Segment *s, double T)
{
    double p = ((s->p3 * T + s->p2) * T + s->p1) * T + s->p0;
    return p - std::floor(p);
}

OscillatorPiece oscillator_piece(const Segment *s, double start, double step)
{
    // Taylor coefficients at tau = start, then scaled to one sample per unit.
    double t = start;
    double q0 = ((s->p3 * t + s->p2) * t + s->p1) * t + s->p0;
    double q1 = (3 * s->p3 * t + 2 * s->p2) * t + s->p1;
    double q2 = 3 * s->p3 * t + s->p2;
    double q3 = s->p3;
    OscillatorPiece piece;
    piece.c0 = static_cast<float>(q0 - std::floor(q0));
    piece.c1 = static_cast<float>(q1 * step);
    piece.c2 = static_cast<float>(q2 * step * step);
    piece.c3 = static_cast<float>(q3 * step * step * step);
    piece.a0 = static_cast<float>(s->a0 + s->a1 * t);
    piece.a1 = static_cast<float>(s->a1 * step);
    return piece;
}

// cos(2 pi r) = sin(2 pi w) with w = 1/4 - |r - round(r)|, |w| <= 1/4, and
// the sine's Taylor series to the ninth power there is within 4e-6, some
// 108 dB below the oscillator's amplitude. On x86-64 GCC builds the loop
// also for AVX2 and the machine's loader picks the version that runs there.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(TRACKWELD_NO_CLONES)
__attribute__((target_clones("avx2", "default")))
#endif
void add_oscillator(const OscillatorPiece *piece, float *out, size_t count)
{
    const float c0 = piece->c0, c1 = piece->c1, c2 = piece->c2, c3 = piece->c3;
    const float a0 = piece->a0, a1 = piece->a1;
    const float round_magic = 12582912.0f; // 1.5 * 2^23: adding and taking it away rounds to an integer
    const float s1 = 6.283185307179586f;
    const float s3 = -41.341702240399755f;
    const float s5 = 81.60524927607504f;
    const float s7 = -76.70585975306136f;
    const float s9 = 42.058693944897634f;
    for (size_t i = 0; i < count; i++) {
        float x = static_cast<float>(static_cast<int>(i));
        float c = ((c3 * x + c2) * x + c1) * x + c0;
        float whole = (c + round_magic) - round_magic;
        float w = 0.25f - std::fabs(c - whole);
        float w2 = w * w;
        float sine = w * (s1 + w2 * (s3 + w2 * (s5 + w2 * (s7 + w2 * s9))));
        out[i] += (a0 + a1 * x) * sine;
    }
}

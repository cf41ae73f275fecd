// The track oscillators. A segment's phase is a polynomial of degree three
// at most; the per-sample loop evaluates it in single precision over a
// stretch of at most a thousand samples or so, takes the fraction of a cycle
// and turns it into a cosine with an odd polynomial, so that it vectorises
// across samples and calls no sine.
#include "mqsynth/oscillator.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "phase/cubic_phase.h"

#if defined(__GNUC__) && defined(__x86_64__) && !defined(TRACKWELD_NO_CLONES)
#define OSCILLATOR_CLONES 1
#else
#define OSCILLATOR_CLONES 0
#endif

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
// 108 dB below the oscillator's amplitude. Every clone inlines this one
// loop and vectorises it for its instruction set; each sample takes the
// same single-precision operations in the same order (no fused
// multiply-adds: the file is built with them off), so every clone adds the
// same bytes.
static inline __attribute__((always_inline)) void oscillator_loop(const OscillatorPiece *piece, float *out,
                                                                  size_t count)
{
    const float c0 = piece->c0, c1 = piece->c1, c2 = piece->c2, c3 = piece->c3;
    const float a0 = piece->a0, a1 = piece->a1;
    const float round_magic = 12582912.0f; // 1.5 * 2^23: adding and taking it away rounds to an integer
    const float s1 = 6.283185307179586f;
    const float s3 = -41.341702240399755f;
    const float s5 = 81.60524927607504f;
    const float s7 = -76.70585975306136f;
    const float s9 = 42.058693944897634f;
    const int n = static_cast<int>(count);   // a piece is at most a few thousand samples
    for (int i = 0; i < n; i++) {
        float x = static_cast<float>(i);
        float c = ((c3 * x + c2) * x + c1) * x + c0;
        float whole = (c + round_magic) - round_magic;
        float w = 0.25f - std::fabs(c - whole);
        float w2 = w * w;
        float sine = w * (s1 + w2 * (s3 + w2 * (s5 + w2 * (s7 + w2 * s9))));
        out[i] += (a0 + a1 * x) * sine;
    }
}

static void add_oscillator_portable(const OscillatorPiece *piece, float *out, size_t count)
{
    oscillator_loop(piece, out, count);
}

#if OSCILLATOR_CLONES
__attribute__((target("avx2"))) static void add_oscillator_avx2(const OscillatorPiece *piece, float *out,
                                                                 size_t count)
{
    oscillator_loop(piece, out, count);
}

#if defined(__clang__)
#define OSCILLATOR_AVX512_TARGET "avx512f,avx512bw,avx512dq,avx512vl"
#else   // GCC's generic tuning would keep to 256-bit vectors
#define OSCILLATOR_AVX512_TARGET "avx512f,avx512bw,avx512dq,avx512vl,prefer-vector-width=512"
#endif
__attribute__((target(OSCILLATOR_AVX512_TARGET))) static void
add_oscillator_avx512(const OscillatorPiece *piece, float *out, size_t count)
{
    oscillator_loop(piece, out, count);
}
#endif

bool oscillator_clone_runs(OscillatorClone clone)
{
    switch (clone) {
    case OSCILLATOR_PORTABLE:
        return true;
    case OSCILLATOR_AVX2:
#if OSCILLATOR_CLONES
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    case OSCILLATOR_AVX512:
#if OSCILLATOR_CLONES
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#else
        return false;
#endif
    }
    return false;
}

OscillatorClone best_oscillator_clone()
{
    if (oscillator_clone_runs(OSCILLATOR_AVX512))
        return OSCILLATOR_AVX512;
    return oscillator_clone_runs(OSCILLATOR_AVX2) ? OSCILLATOR_AVX2 : OSCILLATOR_PORTABLE;
}

const char *oscillator_clone_name(OscillatorClone clone)
{
    switch (clone) {
    case OSCILLATOR_PORTABLE:
        return "portable";
    case OSCILLATOR_AVX2:
        return "avx2";
    case OSCILLATOR_AVX512:
        return "avx512";
    }
    return "?";
}

int parse_oscillator_clone(const char *name, OscillatorClone *clone)
{
    for (OscillatorClone c : {OSCILLATOR_PORTABLE, OSCILLATOR_AVX2, OSCILLATOR_AVX512}) {
        if (std::strcmp(name, oscillator_clone_name(c)) == 0) {
            *clone = c;
            return 0;
        }
    }
    return -1;
}

void add_oscillator_with(OscillatorClone clone, const OscillatorPiece *piece, float *out, size_t count)
{
    switch (clone) {
#if OSCILLATOR_CLONES
    case OSCILLATOR_AVX512:
        add_oscillator_avx512(piece, out, count);
        return;
    case OSCILLATOR_AVX2:
        add_oscillator_avx2(piece, out, count);
        return;
#endif
    default:
        add_oscillator_portable(piece, out, count);
        return;
    }
}

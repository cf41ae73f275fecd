// One track's oscillator over one segment between two records: the phase
// polynomial (cubic through both ends' phases and frequencies, or the
// running integral of a linear frequency), the linear amplitude, and the
// loop that adds the segment's samples into a buffer without a sine call.
#ifndef TRACKWELD_MQSYNTH_OSCILLATOR_H
#define TRACKWELD_MQSYNTH_OSCILLATOR_H

#include <cstddef>

// One end of a segment: amplitude, frequency in Hz and phase in cycles
// (radians / 2 pi).
struct SegmentEnd {
    double amp;
    double freq;
    double cycles;
};

// Phase in cycles and amplitude over a segment of length T seconds, as
// polynomials in tau, the seconds since the segment's start record:
// phase(tau) = p0 + p1 tau + p2 tau^2 + p3 tau^3, amp(tau) = a0 + a1 tau.
struct Segment {
    double p0, p1, p2, p3;
    double a0, a1;
};

// The cubic whose phase and frequency meet both ends, with the number of
// whole cycles in between chosen for the smoothest phase (McAulay and
// Quatieri, 1986).
Segment cubic_phase_segment(SegmentEnd a, SegmentEnd b, double T);

// Frequency linear from a's to b's, phase starting at a's and running on.
Segment running_phase_segment(SegmentEnd a, SegmentEnd b, double T);

// The phase in cycles at tau = T, for carrying a running phase on.
double segment_end_cycles(const Segment *segment, double T);

// The segment restated per sample: x counts samples from the first sample
// of a stretch, phase and amplitude as polynomials in x, in single
// precision, with the whole cycles of the phase removed.
struct OscillatorPiece {
    float c0, c1, c2, c3;
    float a0, a1;
};

// The piece for the samples starting at tau = start seconds after the
// segment's start record, at step seconds per sample. Keeping a piece to a
// thousand samples or so keeps its single-precision phase accurate.
OscillatorPiece oscillator_piece(const Segment *segment, double start, double step);

// The builds of the sample loop, one per instruction set; on x86-64 the
// fastest one the processor runs is chosen at run time. Every clone adds
// the same bytes.
enum OscillatorClone {
    OSCILLATOR_PORTABLE,   // the compiler's baseline instructions
    OSCILLATOR_AVX2,
    OSCILLATOR_AVX512      // AVX-512 F, BW, DQ and VL
};

// Whether this build and this processor can run clone.
bool oscillator_clone_runs(OscillatorClone clone);

// The fastest clone that runs here.
OscillatorClone best_oscillator_clone();

// "portable", "avx2" or "avx512"; parse_oscillator_clone reads them back,
// 0 on success, -1 for any other name.
const char *oscillator_clone_name(OscillatorClone clone);
int parse_oscillator_clone(const char *name, OscillatorClone *clone);

// Adds amp(x) cos(2 pi phase(x)) for x = 0 .. count - 1 into out, with the
// given clone, which must run here (oscillator_clone_runs).
void add_oscillator_with(OscillatorClone clone, const OscillatorPiece *piece, float *out, size_t count);

#endif

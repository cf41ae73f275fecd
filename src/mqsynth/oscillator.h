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

// Adds amp(x) cos(2 pi phase(x)) for x = 0 .. count - 1 into out.
void add_oscillator(const OscillatorPiece *piece, float *out, size_t count);

#endif

// SDIF files laid out as the field's analysis programs write them, made with
// the project's own SDIF writer: header frames first and rows in partial
// order, RBEP breakpoints of known sinusoids at irregular times, 1HRM
// frames, two streams, a clean 1TRC file, and chord sequences.
#ifndef TRACKWELD_TESTS_TRACK_FIXTURES_H
#define TRACKWELD_TESTS_TRACK_FIXTURES_H

#include <cstdint>
#include <vector>

#include "support/fixture_builder.h"

// One row of a track frame: index, frequency, amplitude, phase.
struct TrackFixtureRow {
    double index, freq, amp, phase;
};

struct TrackFixtureFrame {
    double time;
    std::vector<TrackFixtureRow> rows;
};

// A file of 1TRC frames of float32 rows in stream 0, as given.
Bytes clean_trc_file(const std::vector<TrackFixtureFrame> &frames, int32_t stream_id = 0);

// The frames of the IRCAM-like and clean fixtures: 24 frames 10 ms apart of
// four partials (rows in partial order: 440, 220, 880, 660 Hz and drifting),
// the last two ending early.
std::vector<TrackFixtureFrame> partial_order_frames();

// The same frames with each frame's rows sorted by rising frequency.
std::vector<TrackFixtureFrame> sorted_frames(std::vector<TrackFixtureFrame> frames);

// 1NVT and 1TYP frames (text matrices, stream 0xffffffff as IRCAM's library
// writes them), then the frames as 1TRC frames of stream 0.
Bytes ircam_like_file(const std::vector<TrackFixtureFrame> &frames);

// The frames as 1HRM frames of float64 rows, each with a second matrix of
// another signature.
Bytes hrm_file(const std::vector<TrackFixtureFrame> &frames);

// 1TRC frames of stream 3 and stream 5 in turn.
Bytes two_stream_file();

// A known sinusoid: frequency gliding linearly from freq0 to freq1 and
// amplitude from amp0 to amp1 between start and end, phase phase0 at start.
struct KnownPartial {
    double index, start, end, freq0, freq1, amp0, amp1, phase0;
};
std::vector<KnownPartial> known_partials();

// The partial's frequency, amplitude and (unwrapped) phase at time t.
void known_partial_at(const KnownPartial &p, double t, double *freq, double *amp, double *phase);

// RBEP frames of float64 rows (index, frequency, amplitude, phase,
// bandwidth, time offset) at irregular frame times, each breakpoint at its
// frame's time plus an offset, of the known partials; a 1NVT frame first.
Bytes rbep_file();

// A 1MRK frame of a chord sequence: a 1END matrix of ends, a 1BEG of begins
// (int32 indices) and a 1TRC of rows (float32), each only when it holds
// any; a frame of none of them is a marker, of one 1LAB text matrix.
struct ChordFixtureFrame {
    double time;
    std::vector<int32_t> begins, ends;
    std::vector<TrackFixtureRow> rows;
    int32_t stream_id = 0;
};
Bytes chord_fixture_file(const std::vector<ChordFixtureFrame> &frames);

// A chord of count partials at time, indices 1 to count, every 10 Hz from
// 100 Hz: their indices begun and their rows.
ChordFixtureFrame chord_of(double time, int count);

#endif

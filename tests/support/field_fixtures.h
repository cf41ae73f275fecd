// SDIF and MQ files shaped as the field's analysis programs leave them,
// made with the project's own writers, each with the signal it was made
// from: a grid with frames of silence left out (as Pm2 does), a grid from
// t = 0 (as hetro does), Loris's float64 frames sized as float32, a chord
// sequence of three chords, rows below a frequency floor, and MQ files of
// phases that fit and do not fit their frequencies. tests/fixtures/field
// holds them as files.
#ifndef TRACKWELD_TESTS_FIELD_FIXTURES_H
#define TRACKWELD_TESTS_FIELD_FIXTURES_H

#include <string>
#include <vector>

#include "support/fixture_builder.h"

// A steady sinusoid sounding from start up to end: amp cos(phase0 + 2 pi
// freq (t - start)).
struct HeldTone {
    double index, start, end, freq, amp, phase0;
};

// The sum of the tones sounding at t.
double held_tones_at(const std::vector<HeldTone> &tones, double t);

// Pm2's step, 256 samples at 44.1 kHz.
const double PM2_STEP = 256.0 / 44100.0;

// 1TRC frames at k x PM2_STEP from k = 1, those of k = 41 to 55 left out
// (87 ms of silence between two notes of two partials: 314 and 628 Hz, then
// 369 and 738 Hz, by the same indices), then to k = 100.
Bytes gapped_grid_file();
std::vector<HeldTone> gapped_grid_tones();

// 1TRC frames at k x 0.01 s from k = 0 to 30 of 440 and 660 Hz.
Bytes grid_from_zero_file();
std::vector<HeldTone> grid_from_zero_tones();

// The RBEP fixture (rbep_file) with every RBEP frame's size counting its
// float64 values as 4 bytes each, as some Loris writers do.
Bytes float32_sized_file();

// Header frames, then 1MRK frames at 0, 0.5, 1 and 1.5 s: three chords of
// three partials each, begun by 1BEG (int32 indices) with their 1TRC rows,
// each ended by the next frame's 1END.
Bytes chord_sequence_file();
std::vector<HeldTone> chord_sequence_tones();

// 1TRC frames at k x 0.01 s, k = 1 to 30: 200 and 400 Hz, with rows at
// 0.047 Hz and 12 Hz (as a hetro analysis of speech has) and one at 800 Hz
// 70 dB below the largest.
Bytes low_rows_file();
std::vector<HeldTone> low_rows_tones();   // all five

// MQ files of 40 records 10 ms apart at srate 44100 of two tracks, 300 Hz
// and 450 Hz: their phases fit (the phase of a steady sinusoid), or are
// drawn at random. mismatch_mq gives each link the mismatch given.
Bytes phases_fit_mq();
Bytes phases_unfit_mq();
Bytes mismatch_mq(double mismatch);
std::vector<HeldTone> phase_mq_tones();   // as the fitting file's phases say

// The committed files and their builders.
struct FieldFixture {
    std::string name;
    Bytes bytes;
};
std::vector<FieldFixture> field_fixtures();

#endif

// Additive synthesis of MQ records, one step at a time: the step from a held
// record k to the next record k+1 renders, for every link of k that leads
// into k+1, one segment over the samples n with t(k) <= n / rate < t(k+1),
// where t(k) = k * period. Only the held record and the next are kept.
#ifndef TRACKWELD_MQSYNTH_SYNTHESIS_H
#define TRACKWELD_MQSYNTH_SYNTHESIS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mqfile/mq_reader.h"
#include "mqsynth/oscillator.h"

enum PhaseMode {
    PHASE_CUBIC,   // cubic phase through both ends' phases and frequencies
    PHASE_RUNNING  // linear frequency, the phase running on along the track
};

// The longest stretch of samples rendered from one oscillator piece.
constexpr size_t SYNTH_PIECE_SAMPLES = 1024;

struct Synthesis {
    PhaseMode mode = PHASE_RUNNING;
    OscillatorClone clone = OSCILLATOR_PORTABLE;   // the build of the sample loop, one that runs here
    double rate = 0;                      // samples per second
    double period = 0;                    // seconds between records
    double nyquist = 0;
    long record = 0;                      // the held record's number, k
    MqRecord held;                        // record k
    std::vector<unsigned char> held_sounds;   // 1 where a peak of k may sound
    std::vector<double> held_cycles;      // running phase (cycles) a track brought to each peak of k, or NaN
    std::vector<unsigned char> next_sounds;
    std::vector<double> next_cycles;
    std::vector<Segment> segments;        // the step's segments, k to k+1
    int64_t step_first_sample = 0;        // absolute number of the step's first sample
    int64_t step_samples = 0;
    double step_offset = 0;               // seconds from t(k) to the step's first sample
    long silent_peaks = 0;                // peaks left silent: a non-finite value, or at or above Nyquist
};

// Absolute number of the first sample n with n / rate >= k * period.
int64_t first_sample_of_record(double rate, double period, long k);

void begin_synthesis(Synthesis *synthesis, PhaseMode mode, OscillatorClone clone, double rate, double period);

// Makes record number k the held record, the first one of the rendering.
void hold_first_record(Synthesis *synthesis, long k, const MqRecord &record);

// Builds the segments from the held record to next (its successor) and
// returns the number of samples the step covers; the step may have none.
int64_t prepare_step(Synthesis *synthesis, const MqRecord &next);

// Adds samples from .. from + count - 1 of the prepared step (counted from
// the step's first sample; count at most SYNTH_PIECE_SAMPLES) into out.
void render_step_piece(Synthesis *synthesis, int64_t from, size_t count, float *out);

// Makes next the held record; next is left with the old held record's peaks.
void finish_step(Synthesis *synthesis, MqRecord *next);

#endif

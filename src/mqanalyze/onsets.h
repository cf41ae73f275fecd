// Onsets, and where a frame before one stops seeing the sound: a frame
// whose window would reach an onset sees only the samples before it, so
// that a note's attack is not heard before it starts. The frame just after
// an onset, whose track would ramp in from the frame before, counts as
// before it when that ramp would begin more than half a hop early.
#ifndef TRACKWELD_MQANALYZE_ONSETS_H
#define TRACKWELD_MQANALYZE_ONSETS_H

struct OnsetSettings {
    long block = 1;          // samples in a block of the energy envelope (1 ms)
    long before = 20;        // blocks averaged before a block
    long after = 5;          // blocks averaged from a block on
    double floor_power = 0;  // mean square below which no onset is taken
    long lead = 0;           // samples: a frame less than this after an onset is still before it
};

void make_onset_settings(OnsetSettings *settings, int rate, double hop, double floor_amp);

// The samples beyond a frame's window, on either side, that onset_cut reads.
long onset_context(const OnsetSettings *settings);

// The first sample, about the frame's centre, that the frame centred on
// sample index centre_index (its window centre[-half] .. centre[half], and
// onset_context samples more on either side readable) must not see: the
// earliest onset within its window that it lies before; half + 1 when none.
long onset_cut(const OnsetSettings *settings, const double *centre, long long centre_index, long half);

#endif

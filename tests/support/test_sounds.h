// Sounds made from known partials, for the analyser's tests and benchmark:
// each partial's frequency, amplitude and phase are known at every instant,
// so an analysis can be checked against the truth, and a rendering against
// the waveform.
#ifndef TRACKWELD_TESTS_TEST_SOUNDS_H
#define TRACKWELD_TESTS_TEST_SOUNDS_H

#include <string>
#include <vector>

// amp0 exp(-decay t) cos(phase0 + 2 pi integral of f), where
// f(t) = (freq0 + (freq1 - freq0) t / duration) (1 + vibrato_depth sin(2 pi vibrato_rate t)).
struct KnownPartial {
    double freq0 = 0, freq1 = 0;    // Hz at the start and the end (a linear glide)
    double amp0 = 0;
    double decay = 0;               // 1 / seconds
    double phase0 = 0;              // radians at t = 0
    double vibrato_rate = 0;        // Hz
    double vibrato_depth = 0;       // relative
};

struct PartialState {
    double freq, amp, phase;        // phase in (-pi, pi]
};

struct KnownSound {
    std::string name;
    int rate = 44100;
    double duration = 1;            // seconds
    std::vector<KnownPartial> partials;
    double noise_rms = 0;           // white noise added, from a fixed seed
};

// The named sounds of the analyser's targets: "harmonics", "glide",
// "vibrato", "bell", "close", "noisy".
KnownSound known_sound(const std::string &name);
std::vector<std::string> known_sound_names();

// The truth of partial p at time t seconds.
PartialState partial_at(const KnownSound &sound, size_t p, double t);

// The samples of the sound (partials and noise).
std::vector<double> make_samples(const KnownSound &sound);

// A mono float WAV file of samples; false when it cannot be written.
bool write_wav(const std::string &path, const std::vector<double> &samples, int rate);

// A sound file's first channel, and its rate; empty when it cannot be read.
std::vector<double> read_sound(const std::string &path, int *rate);

// Signal-to-error ratio in dB of rendering against source over the samples
// from margin seconds after the start to margin seconds before the shorter
// one's end.
double interior_snr(const std::vector<double> &source, const std::vector<double> &rendering, int rate, double margin);

#endif

// The resolution chosen by trial. Frames spread over the opening are
// analysed at 30, 45, 60, 90, 135 and 200 Hz in the run's mode, and the
// peaks of each frame rebuild the hop of samples about its centre as steady
// sinusoids; the resolution whose rebuilt samples lie closest to the sound
// over all the frames is taken. A window too long for the close partials
// smears them together, one too short cannot part them: both rebuild
// badly. The default stays unless another rebuilds clearly better.
#include "mqanalyze/resolution.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <system_error>
#include <thread>
#include <vector>

#include "mqanalyze/spectrum.h"
#include "phase/angles.h"

namespace {

constexpr double CANDIDATES[] = {30, 45, DEFAULT_RESOLUTION, 90, 135, 200};
constexpr size_t DEFAULT_CANDIDATE = 2;
constexpr size_t PROBE_FRAMES = 48;
constexpr size_t FRAMES_A_PIECE = 8;   // the probe frames a thread takes at once
constexpr long PROBE_PEAKS = 200;        // the strongest peaks of a probe frame
constexpr double MARGIN_DB = 0.5;        // how much better than the default another must rebuild

// Adds the energy of the samples within reach of the frame's centre and of
// their difference from its peaks' sinusoids.
void add_fit(const double *centre, long reach, int rate, const std::vector<SpectralPeak> &peaks, double *signal,
             double *error)
{
    std::vector<double> rebuilt(static_cast<size_t>(2 * reach + 1), 0.0);
    for (const SpectralPeak &p : peaks) {
        double step = 2 * PI * p.freq / rate;
        std::complex<double> turn = std::polar(1.0, step), at = std::polar(p.amp, p.phase - step * reach);
        for (size_t i = 0; i < rebuilt.size(); i++) {
            rebuilt[i] += at.real();
            at *= turn;
        }
    }
    for (long t = -reach; t <= reach; t++) {
        double s = centre[t], e = s - rebuilt[static_cast<size_t>(t + reach)];
        *signal += s * s;
        *error += e * e;
    }
}

} // namespace

int choose_resolution(const double *samples, size_t count, int rate, double hop, bool chirp,
                      const PeakSettings *settings, long threads, ResolutionChoice *choice)
{
    *choice = ResolutionChoice{};
    std::vector<SpectrumPlan> plans(std::size(CANDIDATES));
    int result = 0;
    for (size_t c = 0; c < plans.size() && result == 0; c++)
        result = make_spectrum_plan(&plans[c], rate, CANDIDATES[c], chirp);
    long longest = plans[0].half;
    long reach = std::max(1L, std::lround(0.5 * hop * rate));
    if (result != 0 || static_cast<long>(count) < 2 * longest + 1) {
        for (SpectrumPlan &plan : plans)
            free_spectrum_plan(&plan);
        return result;
    }
    // The frames whose longest window lies within the opening, evenly spread.
    long first = longest, last = static_cast<long>(count) - 1 - longest;
    size_t frames = std::min(PROBE_FRAMES, static_cast<size_t>(last - first) + 1);
    PeakSettings probe = *settings;
    probe.max_peaks = std::min(probe.max_peaks, PROBE_PEAKS);
    // The work in pieces of a candidate and a run of frames, each piece's
    // sums kept apart and added in a fixed order, so that the choice is the
    // same on any number of threads.
    const size_t pieces_a_candidate = (frames + FRAMES_A_PIECE - 1) / FRAMES_A_PIECE;
    const size_t pieces = plans.size() * pieces_a_candidate;
    std::vector<double> piece_signal(pieces, 0.0), piece_error(pieces, 0.0);
    auto try_piece = [&](size_t piece) {
        const size_t c = piece / pieces_a_candidate, from = piece % pieces_a_candidate * FRAMES_A_PIECE;
        SpectrumWork work;
        make_spectrum_work(&work, &plans[c]);
        std::vector<SpectralPeak> peaks;
        double signal = 0, error = 0;
        for (size_t f = from; f < std::min(frames, from + FRAMES_A_PIECE); f++) {
            long centre = first + (frames > 1 ? static_cast<long>((last - first) * static_cast<long>(f) /
                                                                    static_cast<long>(frames - 1))
                                              : 0);
            analyse_frame(&plans[c], &work, &probe, samples + centre, 0, &peaks);
            add_fit(samples + centre, reach, rate, peaks, &signal, &error);
        }
        free_spectrum_work(&work);
        piece_signal[piece] = signal;
        piece_error[piece] = error;
    };
    // The pieces shared out among as many threads as the run may use.
    std::vector<std::thread> helpers;
    std::atomic<size_t> next(0);
    auto take = [&]() {
        for (size_t piece; (piece = next.fetch_add(1)) < pieces;)
            try_piece(piece);
    };
    for (long t = 1; t < threads && static_cast<size_t>(t) < pieces; t++) {
        try {
            helpers.emplace_back(take);
        } catch (const std::system_error &) {
            break;   // fewer threads do the same work
        }
    }
    take();
    for (std::thread &helper : helpers)
        helper.join();
    std::vector<double> fit(plans.size(), 0.0), heard(plans.size(), 0.0);
    for (size_t c = 0; c < plans.size(); c++) {
        double signal = 0, error = 0;
        for (size_t k = 0; k < pieces_a_candidate; k++) {
            signal += piece_signal[c * pieces_a_candidate + k];
            error += piece_error[c * pieces_a_candidate + k];
        }
        heard[c] = signal;
        fit[c] = error > 0 ? 10 * std::log10(signal / error) : 400;
    }
    for (SpectrumPlan &plan : plans)
        free_spectrum_plan(&plan);
    // Silence, or sound below the floor, rebuilds at 0 dB whatever the
    // resolution: nothing to choose on.
    if (!(heard[0] > 0) || !(*std::max_element(fit.begin(), fit.end()) >= MARGIN_DB))
        return 0;
    size_t best = DEFAULT_CANDIDATE;
    for (size_t c = 0; c < plans.size(); c++)
        if (fit[c] > fit[best] + (best == DEFAULT_CANDIDATE ? MARGIN_DB : 0))
            best = c;
    choice->resolution = CANDIDATES[best];
    choice->fit_db = fit[best];
    choice->chosen = true;
    return 0;
}

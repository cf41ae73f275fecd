// The continuation past an end: the partials of the last window's span, or
// Burg's method where the history is shorter than a window (the reflection
// coefficients that minimise the forward and backward prediction errors
// together, stage by stage, each below 1 in magnitude; the predictor then
// runs on from the history's end).
#include "mqanalyze/extrapolation.h"

#include <algorithm>
#include <cmath>

#include "phase/angles.h"

namespace {

constexpr size_t MAX_ORDER = 64;
// The partials carry the sound on only where they rebuild the end of the
// history to within this share of its energy (-30 dB): not where it fades,
// swells or starts at its end.
constexpr double MODEL_ERROR = 1e-3;

// Prediction coefficients a[1..order] of x[n] = -sum a[k] x[n - k].
std::vector<double> burg_predictor(const double *x, size_t length, size_t order)
{
    std::vector<double> a(order + 1, 0.0), forward(x, x + length), backward(x, x + length), previous;
    a[0] = 1;
    for (size_t m = 1; m <= order; m++) {
        double num = 0, den = 0;
        for (size_t n = m; n < length; n++) {
            num += forward[n] * backward[n - 1];
            den += forward[n] * forward[n] + backward[n - 1] * backward[n - 1];
        }
        if (!(den > 0))
            break;
        double k = -2 * num / den;
        previous = a;
        for (size_t i = 1; i <= m; i++)
            a[i] = previous[i] + k * previous[m - i];
        for (size_t n = length - 1; n >= m; n--) {
            double f = forward[n];
            forward[n] = f + k * backward[n - 1];
            backward[n] = backward[n - 1] + k * f;
        }
    }
    return a;
}

} // namespace

std::vector<double> continue_samples(const double *history, size_t length, size_t count)
{
    std::vector<double> out(count, 0.0);
    size_t order = std::min(MAX_ORDER, length / 4);
    double energy = 0;
    for (size_t n = 0; n < length; n++)
        energy += history[n] * history[n];
    if (order < 2 || !(energy > 0) || !std::isfinite(energy))
        return out;
    std::vector<double> a = burg_predictor(history, length, order);
    std::vector<double> tail(history + length - order, history + length);
    for (size_t i = 0; i < count; i++) {
        double next = 0;
        for (size_t k = 1; k <= order; k++)
            next -= a[k] * tail[tail.size() - k];
        if (!std::isfinite(next))
            next = 0;
        out[i] = next;
        tail.push_back(next);
    }
    return out;
}

std::vector<double> continue_partials(const SpectrumPlan *plan, SpectrumWork *work, const PeakSettings *settings,
                                      const double *history, size_t length, size_t count)
{
    const long half = plan->half;
    if (length < static_cast<size_t>(2 * half + 1))
        return {};
    const double *centre = history + length - 1 - half;
    std::vector<SpectralPeak> peaks;
    analyse_frame(plan, work, settings, centre, 0, &peaks);
    // Each partial on from the window's centre along its frequency and
    // slope there: first over the last quarter of the window's span, where
    // it is checked against the sound, then on past the end.
    const long check = half / 2;
    auto partials = [&](long from, size_t count_from) {
        std::vector<double> out(count_from, 0.0);
        for (const SpectralPeak &p : peaks)
            for (size_t i = 0; i < count_from; i++) {
                double t = static_cast<double>(from + static_cast<long>(i)) / plan->rate;
                out[i] += p.amp * std::cos(p.phase + 2 * PI * t * (p.freq + 0.5 * p.freq_slope * t));
            }
        return out;
    };
    std::vector<double> model = partials(half + 1 - check, static_cast<size_t>(check));
    double sound = 0, error = 0;
    for (long i = 0; i < check; i++) {
        double x = centre[half + 1 - check + i], e = x - model[static_cast<size_t>(i)];
        sound += x * x;
        error += e * e;
    }
    if (!(error <= MODEL_ERROR * sound))
        return {};
    return partials(half + 1, count);
}

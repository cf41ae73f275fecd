// The chirp-aware estimate (the distribution derivative method). For a
// component z(t) = exp(p0 + p1 t + p2 t^2), z' = (p1 + 2 p2 t) z, and summing
// by parts against the window w turns that into, at every frequency w_j near
// the peak,
//     p1 S_w(w_j) + 2 p2 S_tw(w_j) = -S_w'(w_j) + i w_j S_w(w_j),
// where S_g is the spectrum of the sound through the window g. Three bins
// about the peak give p1 and p2 by least squares; then p0 comes from the
// plain spectrum at the peak, divided by the window's response to the
// component's own shape. Sums over the window of a model are taken by a
// quadrature over its span. No iteration; exact for a linear chirp with
// exponential amplitude but for what other sinusoids leak into the three
// bins, which is why a strong neighbour's model can be taken out first.
#include "mqanalyze/chirp_estimate.h"

#include <cmath>

#include "phase/angles.h"

namespace {

using Complex = std::complex<double>;

Complex bin_value(const fftw_complex *spectrum, long k)
{
    return Complex(spectrum[k][0], spectrum[k][1]);
}

struct WindowSums {
    Complex plain, slope, timed;   // through w, dw/dt and t w
};

// The sums over the window of g(t) exp(a t + b t^2) for the three windows
// g, at a and at a moved one bin down and one bin up (sums[0], [1], [2]).
// The terms are made by recurrence: each ratio of neighbouring terms is the
// last one times exp(2 b h^2); the plan's table turns them by a bin.
// The recurrence over the window's times for exp(a t + b t^2): its first
// term, the ratio of the second to it, and what each ratio is multiplied by
// for the next.
struct TermRecurrence {
    Complex term, ratio, turn;
};

TermRecurrence start_terms(const SpectrumPlan *plan, Complex a, Complex b)
{
    const double *t = plan->quad_time.data();
    double h = t[1] - t[0];
    return {std::exp(a * t[0] + b * (t[0] * t[0])), std::exp(a * h + b * (2 * t[0] * h + h * h)),
            std::exp(b * (2 * h * h))};
}

void window_sums_3(const SpectrumPlan *plan, Complex a, Complex b, WindowSums sums[3])
{
    size_t count = plan->quad_time.size();
    TermRecurrence r = start_terms(plan, a, b);
    Complex term = r.term, ratio = r.ratio;
    const Complex turn = r.turn;
    const double *w = plan->quad_weight.data(), *ws = plan->quad_slope.data(), *wt = plan->quad_timed.data();
    const Complex *up = reinterpret_cast<const Complex *>(plan->quad_turn.data());
    Complex p0 = 0, p1 = 0, p2 = 0, s0 = 0, s1 = 0, s2 = 0, t0 = 0, t1 = 0, t2 = 0;
    for (size_t j = 0; j < count; j++) {
        Complex above = term * std::conj(up[j]), below = term * up[j];
        p0 += w[j] * term;
        p1 += w[j] * below;
        p2 += w[j] * above;
        s0 += ws[j] * term;
        s1 += ws[j] * below;
        s2 += ws[j] * above;
        t0 += wt[j] * term;
        t1 += wt[j] * below;
        t2 += wt[j] * above;
        term *= ratio;
        ratio *= turn;
    }
    sums[0] = {p1, s1, t1};
    sums[1] = {p0, s0, t0};
    sums[2] = {p2, s2, t2};
}

// The sum over the window of w(t) exp(a t + b t^2).
Complex window_response(const SpectrumPlan *plan, Complex a, Complex b)
{
    size_t count = plan->quad_time.size();
    TermRecurrence r = start_terms(plan, a, b);
    Complex term = r.term, ratio = r.ratio;
    const Complex turn = r.turn;
    const double *w = plan->quad_weight.data();
    Complex sum = 0;
    for (size_t j = 0; j < count; j++) {
        sum += w[j] * term;
        term *= ratio;
        ratio *= turn;
    }
    return sum;
}

double bin_frequency(const SpectrumPlan *plan, long k)
{
    return 2 * PI * static_cast<double>(k) / static_cast<double>(plan->size);
}

} // namespace

int fit_chirp(const SpectrumPlan *plan, const SpectrumWork *work, long bin, const ChirpModel *const *neighbours,
              size_t neighbour_count, ChirpModel *model)
{
    if (bin < 1 || bin + 1 >= plan->bins)
        return -1;
    Complex plain[3], slope[3], timed[3];
    for (long j = 0; j < 3; j++) {
        plain[j] = bin_value(work->plain, bin + j - 1);
        slope[j] = bin_value(work->slope, bin + j - 1);
        timed[j] = bin_value(work->timed, bin + j - 1);
    }
    for (size_t n = 0; n < neighbour_count; n++) {
        const ChirpModel *m = neighbours[n];
        WindowSums s[3];
        window_sums_3(plan, m->p1 - Complex(0, bin_frequency(plan, bin)), m->p2, s);
        Complex scale = 0.5 * std::exp(m->p0);
        for (long j = 0; j < 3; j++) {
            plain[j] -= scale * s[j].plain;
            slope[j] -= scale * s[j].slope;
            timed[j] -= scale * s[j].timed;
        }
    }
    // Normal equations of the three bins' equations in (p1, p2).
    double g11 = 0, g22 = 0;
    Complex g12 = 0, h1 = 0, h2 = 0;
    for (long j = 0; j < 3; j++) {
        Complex a = plain[j], b = 2.0 * timed[j];
        Complex r = -slope[j] + Complex(0, bin_frequency(plan, bin + j - 1)) * a;
        g11 += std::norm(a);
        g22 += std::norm(b);
        g12 += std::conj(a) * b;
        h1 += std::conj(a) * r;
        h2 += std::conj(b) * r;
    }
    double det = g11 * g22 - std::norm(g12);
    if (!(det > 1e-12 * g11 * g22))
        return -1;
    Complex p1 = (g22 * h1 - g12 * h2) / det;
    Complex p2 = (g11 * h2 - std::conj(g12) * h1) / det;
    // A sinusoid near the bin whose frequency and level change only so much
    // over the window; anything else is left to the plain estimate.
    double half_span = plan->length / 2, lobe = 2 * PI / plan->length;
    double step = bin_frequency(plan, 1), centre = bin_frequency(plan, bin);
    if (!(std::abs(p1.imag() - centre) <= 1.5 * step) || !(std::abs(2 * p2.imag()) * half_span <= 8 * lobe) ||
        !(std::abs(p1.real()) * half_span <= 5) || !(std::abs(p2.real()) * half_span * half_span <= 5))
        return -1;
    Complex response = window_response(plan, p1 - Complex(0, centre), p2);
    if (!(std::abs(response) > 0) || !(std::abs(plain[1]) > 0))
        return -1;
    model->p0 = std::log(2.0 * plain[1] / response);
    model->p1 = p1;
    model->p2 = p2;
    return std::isfinite(model->p0.real()) && std::isfinite(model->p0.imag()) ? 0 : -1;
}

int chirp_peak(const SpectrumPlan *plan, const ChirpModel *model, double offset, SpectralPeak *peak)
{
    const Complex p0 = model->p0, p1 = model->p1, p2 = model->p2;
    double amp = std::exp(p0.real() + p1.real() * offset + p2.real() * offset * offset);
    double omega = p1.imag() + 2 * p2.imag() * offset;
    if (!std::isfinite(amp) || !(amp > 0) || !(omega > 0))
        return -1;
    const double rate = plan->rate;
    peak->freq = omega * rate / (2 * PI);
    peak->amp = amp;
    peak->phase = wrap_phase(p0.imag() + p1.imag() * offset + p2.imag() * offset * offset);
    peak->freq_slope = 2 * p2.imag() * rate * rate / (2 * PI);
    return 0;
}

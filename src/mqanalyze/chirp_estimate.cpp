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

#include <algorithm>
#include <cmath>

#include "mqanalyze/vector_clones.h"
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

// The recurrence over the window's times for exp(a t + b t^2): its first
// term, the ratio of the second to it, and what each ratio is multiplied by
// for the next.
struct TermRecurrence {
    Complex term, ratio, turn;
};

// How a bin at angular frequency centre turns the first term and the
// first ratio of a model's recurrence: exp(-i centre t_0), exp(-i centre h).
struct BinTurn {
    Complex first, step;
};

BinTurn bin_turn(const SpectrumPlan *plan, double centre)
{
    const double *t = plan->quad_time.data();
    double h = t[1] - t[0];
    return {std::exp(Complex(0, -centre * t[0])), std::exp(Complex(0, -centre * h))};
}

// A model's recurrence seen from that bin (a = p1 - i centre, b = p2).
TermRecurrence start_terms(const ChirpModel *model, BinTurn bin)
{
    return {model->first * bin.first, model->step * bin.step, model->turn};
}

// The sums over the window of g(t) exp(a t + b t^2) for the three windows
// g, at a and at a moved one bin down and one bin up, for up to SUM_LANES
// models (a, b) at once, one a lane. The terms are made by recurrence: each
// ratio of neighbouring terms is the last one times exp(2 b h^2); the plan's
// table turns them by a bin. Every lane takes the same steps in the same
// order, so a model's sums do not depend on the lane it sits in or on the
// models beside it, and the loop over the lanes vectorises.
constexpr size_t SUM_LANES = 8;

struct LaneSums {
    // per lane: the plain, slope and timed sums one bin down (1), at (0) and up (2)
    double pr[3][SUM_LANES], pi[3][SUM_LANES], sr[3][SUM_LANES], si[3][SUM_LANES], tr[3][SUM_LANES],
        ti[3][SUM_LANES];
};

// The terms' products are written out as std::complex takes them, (ac - bd)
// + (ad + bc) i, so that the results are its own; the models' terms stay
// within exp(+-10) and never reach its treatment of infinities.
VECTOR_CLONES
void lane_sums(const SpectrumPlan *plan, const double *term_r0, const double *term_i0, const double *ratio_r0,
               const double *ratio_i0, const double *turn_r, const double *turn_i, LaneSums *out)
{
    size_t count = plan->quad_time.size();
    const double *w = plan->quad_weight.data(), *ws = plan->quad_slope.data(), *wt = plan->quad_timed.data();
    const double *up = plan->quad_turn.data();
    double term_r[SUM_LANES], term_i[SUM_LANES], ratio_r[SUM_LANES], ratio_i[SUM_LANES];
    double pr[3][SUM_LANES] = {}, pi[3][SUM_LANES] = {}, sr[3][SUM_LANES] = {}, si[3][SUM_LANES] = {},
           tr[3][SUM_LANES] = {}, ti[3][SUM_LANES] = {};
    for (size_t l = 0; l < SUM_LANES; l++) {
        term_r[l] = term_r0[l];
        term_i[l] = term_i0[l];
        ratio_r[l] = ratio_r0[l];
        ratio_i[l] = ratio_i0[l];
    }
    for (size_t j = 0; j < count; j++) {
        const double ur = up[2 * j], ui = up[2 * j + 1], wj = w[j], wsj = ws[j], wtj = wt[j];
        for (size_t l = 0; l < SUM_LANES; l++) {
            const double a = term_r[l], b = term_i[l];
            // term x conj(up), the bin above; term x up, the bin below
            const double above_r = a * ur - b * -ui, above_i = a * -ui + b * ur;
            const double below_r = a * ur - b * ui, below_i = a * ui + b * ur;
            pr[0][l] += wj * a;
            pi[0][l] += wj * b;
            pr[1][l] += wj * below_r;
            pi[1][l] += wj * below_i;
            pr[2][l] += wj * above_r;
            pi[2][l] += wj * above_i;
            sr[0][l] += wsj * a;
            si[0][l] += wsj * b;
            sr[1][l] += wsj * below_r;
            si[1][l] += wsj * below_i;
            sr[2][l] += wsj * above_r;
            si[2][l] += wsj * above_i;
            tr[0][l] += wtj * a;
            ti[0][l] += wtj * b;
            tr[1][l] += wtj * below_r;
            ti[1][l] += wtj * below_i;
            tr[2][l] += wtj * above_r;
            ti[2][l] += wtj * above_i;
            const double c = ratio_r[l], d = ratio_i[l];
            term_r[l] = a * c - b * d;
            term_i[l] = a * d + b * c;
            ratio_r[l] = c * turn_r[l] - d * turn_i[l];
            ratio_i[l] = c * turn_i[l] + d * turn_r[l];
        }
    }
    for (size_t k = 0; k < 3; k++)
        for (size_t l = 0; l < SUM_LANES; l++) {
            out->pr[k][l] = pr[k][l];
            out->pi[k][l] = pi[k][l];
            out->sr[k][l] = sr[k][l];
            out->si[k][l] = si[k][l];
            out->tr[k][l] = tr[k][l];
            out->ti[k][l] = ti[k][l];
        }
}

// The window sums of models[0 .. lanes - 1] (lanes <= SUM_LANES) seen from
// the bin at angular frequency centre, into sums[3 n .. 3 n + 2].
void window_sums_lanes(const SpectrumPlan *plan, const ChirpModel *const *models, size_t lanes, double centre,
                       WindowSums *sums)
{
    double term_r[SUM_LANES], term_i[SUM_LANES], ratio_r[SUM_LANES], ratio_i[SUM_LANES], turn_r[SUM_LANES],
        turn_i[SUM_LANES];
    const BinTurn bin = bin_turn(plan, centre);
    for (size_t l = 0; l < SUM_LANES; l++) {
        TermRecurrence r = l < lanes ? start_terms(models[l], bin) : TermRecurrence{1, 1, 1};
        term_r[l] = r.term.real();
        term_i[l] = r.term.imag();
        ratio_r[l] = r.ratio.real();
        ratio_i[l] = r.ratio.imag();
        turn_r[l] = r.turn.real();
        turn_i[l] = r.turn.imag();
    }
    LaneSums s;
    lane_sums(plan, term_r, term_i, ratio_r, ratio_i, turn_r, turn_i, &s);
    for (size_t l = 0; l < lanes; l++) {
        WindowSums *to = sums + 3 * l;
        // sums[0] one bin down, [1] at the bin, [2] one bin up
        const size_t order[3] = {1, 0, 2};
        for (size_t k = 0; k < 3; k++) {
            size_t q = order[k];
            to[k] = {Complex(s.pr[q][l], s.pi[q][l]), Complex(s.sr[q][l], s.si[q][l]),
                     Complex(s.tr[q][l], s.ti[q][l])};
        }
    }
}

// The sums over the window of w(t) exp(a t + b t^2) for up to
// RESPONSE_LANES pairs (a, b) at once, taken as lane_sums takes its sums.
// Twice as many lanes as the window sums take, since each step here is
// short and waits on the last.
constexpr size_t RESPONSE_LANES = 2 * SUM_LANES;

VECTOR_CLONES
void lane_responses(const SpectrumPlan *plan, const double *term_r0, const double *term_i0, const double *ratio_r0,
                    const double *ratio_i0, const double *turn_r, const double *turn_i, double *sum_r,
                    double *sum_i)
{
    size_t count = plan->quad_time.size();
    const double *w = plan->quad_weight.data();
    double x[RESPONSE_LANES], y[RESPONSE_LANES], u[RESPONSE_LANES], v[RESPONSE_LANES], sr[RESPONSE_LANES] = {}, si[RESPONSE_LANES] = {};
    for (size_t l = 0; l < RESPONSE_LANES; l++) {
        x[l] = term_r0[l];
        y[l] = term_i0[l];
        u[l] = ratio_r0[l];
        v[l] = ratio_i0[l];
    }
    for (size_t j = 0; j < count; j++) {
        const double wj = w[j];
        for (size_t l = 0; l < RESPONSE_LANES; l++) {
            sr[l] += wj * x[l];
            si[l] += wj * y[l];
            const double next_x = x[l] * u[l] - y[l] * v[l], next_y = x[l] * v[l] + y[l] * u[l];
            x[l] = next_x;
            y[l] = next_y;
            const double next_u = u[l] * turn_r[l] - v[l] * turn_i[l], next_v = u[l] * turn_i[l] + v[l] * turn_r[l];
            u[l] = next_u;
            v[l] = next_v;
        }
    }
    for (size_t l = 0; l < RESPONSE_LANES; l++) {
        sum_r[l] = sr[l];
        sum_i[l] = si[l];
    }
}

double bin_frequency(const SpectrumPlan *plan, long k)
{
    return 2 * PI * static_cast<double>(k) / static_cast<double>(plan->size);
}

} // namespace

int fit_chirp_shape(const SpectrumPlan *plan, const SpectrumWork *work, long bin, const ChirpModel *const *neighbours,
                    size_t neighbour_count, ChirpShape *shape)
{
    if (bin < 1 || bin + 1 >= plan->bins)
        return -1;
    Complex plain[3], slope[3], timed[3];
    for (long j = 0; j < 3; j++) {
        plain[j] = bin_value(work->plain, bin + j - 1);
        slope[j] = bin_value(work->slope, bin + j - 1);
        timed[j] = bin_value(work->timed, bin + j - 1);
    }
    for (size_t first = 0; first < neighbour_count; first += SUM_LANES) {
        size_t lanes = std::min(SUM_LANES, neighbour_count - first);
        WindowSums sums[3 * SUM_LANES];
        window_sums_lanes(plan, neighbours + first, lanes, bin_frequency(plan, bin), sums);
        for (size_t n = 0; n < lanes; n++) {
            const ChirpModel *m = neighbours[first + n];
            const WindowSums *s = sums + 3 * n;
            Complex scale = m->half_level;
            for (long j = 0; j < 3; j++) {
                plain[j] -= scale * s[j].plain;
                slope[j] -= scale * s[j].slope;
                timed[j] -= scale * s[j].timed;
            }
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
    shape->bin = bin;
    shape->p1 = p1;
    shape->p2 = p2;
    shape->at = plain[1];
    return 0;
}

void fit_chirp_levels(const SpectrumPlan *plan, const ChirpShape *shapes, size_t count, ChirpModel *models,
                      int *results)
{
    for (size_t first = 0; first < count; first += RESPONSE_LANES) {
        size_t lanes = std::min(RESPONSE_LANES, count - first);
        double term_r[RESPONSE_LANES], term_i[RESPONSE_LANES], ratio_r[RESPONSE_LANES], ratio_i[RESPONSE_LANES], turn_r[RESPONSE_LANES],
            turn_i[RESPONSE_LANES], sum_r[RESPONSE_LANES], sum_i[RESPONSE_LANES];
        ChirpModel made[RESPONSE_LANES];
        for (size_t l = 0; l < RESPONSE_LANES; l++) {
            TermRecurrence r{1, 1, 1};
            if (l < lanes) {
                const ChirpShape *c = shapes + first + l;
                made[l].p1 = c->p1;
                made[l].p2 = c->p2;
                set_model_terms(plan, &made[l]);
                r = start_terms(&made[l], bin_turn(plan, bin_frequency(plan, c->bin)));
            }
            term_r[l] = r.term.real();
            term_i[l] = r.term.imag();
            ratio_r[l] = r.ratio.real();
            ratio_i[l] = r.ratio.imag();
            turn_r[l] = r.turn.real();
            turn_i[l] = r.turn.imag();
        }
        lane_responses(plan, term_r, term_i, ratio_r, ratio_i, turn_r, turn_i, sum_r, sum_i);
        for (size_t l = 0; l < lanes; l++) {
            const ChirpShape *c = shapes + first + l;
            ChirpModel *model = models + first + l;
            Complex response(sum_r[l], sum_i[l]);
            int *result = results + first + l;
            *result = -1;
            if (!(std::abs(response) > 0) || !(std::abs(c->at) > 0))
                continue;
            made[l].p0 = std::log(2.0 * c->at / response);
            made[l].half_level = 0.5 * std::exp(made[l].p0);
            *model = made[l];
            *result = std::isfinite(model->p0.real()) && std::isfinite(model->p0.imag()) ? 0 : -1;
        }
    }
}

int fit_chirp(const SpectrumPlan *plan, const SpectrumWork *work, long bin, const ChirpModel *const *neighbours,
              size_t neighbour_count, ChirpModel *model)
{
    ChirpShape shape;
    int result = fit_chirp_shape(plan, work, bin, neighbours, neighbour_count, &shape);
    if (result == 0)
        fit_chirp_levels(plan, &shape, 1, model, &result);
    return result;
}

void set_model_terms(const SpectrumPlan *plan, ChirpModel *model)
{
    const double *t = plan->quad_time.data();
    double h = t[1] - t[0];
    const Complex a = model->p1, b = model->p2;
    model->first = std::exp(a * t[0] + b * (t[0] * t[0]));
    model->step = std::exp(a * h + b * (2 * t[0] * h + h * h));
    model->turn = std::exp(b * (2 * h * h));
}

ChirpModel mirror_model(const SpectrumPlan *plan, const ChirpModel *model)
{
    ChirpModel m;
    m.p0 = std::conj(model->p0);
    m.p1 = std::conj(model->p1);
    m.p2 = std::conj(model->p2);
    m.half_level = 0.5 * std::exp(m.p0);
    set_model_terms(plan, &m);
    return m;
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

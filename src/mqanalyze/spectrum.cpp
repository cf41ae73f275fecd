// Window, FFT plan and the spectra of one frame. FFTW_ESTIMATE picks the
// plan without timing trial runs, so the same input gives the same bytes on
// every run; the plan is executed on each thread's own buffers, which FFTW
// allows from several threads at once.
#include "mqanalyze/spectrum.h"

#include <cmath>
#include <cstring>

#include "phase/angles.h"

namespace {

// The 4-term Blackman-Harris window (92 dB side lobes).
constexpr double BH0 = 0.355768, BH1 = 0.487396, BH2 = 0.144232, BH3 = 0.012604;
constexpr long QUADRATURE_POINTS = 128;
constexpr long MAX_HALF = 1L << 18;   // a window of half a million samples at most

double bh_window(double t, double length)
{
    double x = 2 * PI * t / length;
    return BH0 + BH1 * std::cos(x) + BH2 * std::cos(2 * x) + BH3 * std::cos(3 * x);
}

double bh_slope(double t, double length)
{
    double x = 2 * PI * t / length, k = 2 * PI / length;
    return -k * (BH1 * std::sin(x) + 2 * BH2 * std::sin(2 * x) + 3 * BH3 * std::sin(3 * x));
}

// The smallest length of the form 2^a, 3 x 2^a, 5 x 2^a or 15 x 2^a not
// below n: FFTW is fastest on these (a factor 3 or 5 beside many 2s is
// often faster than the next power of two).
long fft_size_from(long n)
{
    long best = -1;
    for (long odd : {1L, 3L, 5L, 15L}) {
        long size = 2 * odd;
        while (size < n)
            size *= 2;
        if (best < 0 || size < best)
            best = size;
    }
    return best;
}

} // namespace

int make_spectrum_plan(SpectrumPlan *plan, int rate, double resolution, bool chirp)
{
    double span = 4.5 / resolution * rate;
    double half = std::ceil((span - 2) / 2);
    if (half < 2)
        half = 2;
    if (!(half <= static_cast<double>(MAX_HALF)))
        return -1;
    plan->rate = rate;
    plan->half = static_cast<long>(half);
    plan->length = static_cast<double>(2 * plan->half + 2);
    plan->size = fft_size_from(4 * (2 * plan->half + 1));
    plan->bins = plan->size / 2 + 1;
    plan->chirp = chirp;
    size_t count = static_cast<size_t>(2 * plan->half + 1);
    plan->window.resize(count);
    plan->slope.resize(count);
    plan->timed.resize(count);
    plan->window_sum = 0;
    for (long t = -plan->half; t <= plan->half; t++) {
        size_t i = static_cast<size_t>(t + plan->half);
        double tt = static_cast<double>(t);
        plan->window[i] = bh_window(tt, plan->length);
        plan->slope[i] = bh_slope(tt, plan->length);
        plan->timed[i] = tt * plan->window[i];
        plan->window_sum += plan->window[i];
    }
    // The midpoint rule over the span: the window times any slowly changing
    // function sums to the same as over all samples.
    double step = plan->length / QUADRATURE_POINTS;
    plan->quad_time.resize(QUADRATURE_POINTS);
    plan->quad_weight.resize(QUADRATURE_POINTS);
    plan->quad_slope.resize(QUADRATURE_POINTS);
    plan->quad_timed.resize(QUADRATURE_POINTS);
    plan->quad_turn.resize(2 * QUADRATURE_POINTS);
    for (long j = 0; j < QUADRATURE_POINTS; j++) {
        double t = -plan->length / 2 + (static_cast<double>(j) + 0.5) * step;
        plan->quad_time[static_cast<size_t>(j)] = t;
        plan->quad_weight[static_cast<size_t>(j)] = bh_window(t, plan->length) * step;
        plan->quad_slope[static_cast<size_t>(j)] = bh_slope(t, plan->length) * step;
        plan->quad_timed[static_cast<size_t>(j)] = t * bh_window(t, plan->length) * step;
        double turn = 2 * PI * t / static_cast<double>(plan->size);
        plan->quad_turn[static_cast<size_t>(2 * j)] = std::cos(turn);
        plan->quad_turn[static_cast<size_t>(2 * j + 1)] = std::sin(turn);
    }
    double *in = fftw_alloc_real(static_cast<size_t>(plan->size));
    fftw_complex *out = fftw_alloc_complex(static_cast<size_t>(plan->bins));
    plan->plan = fftw_plan_dft_r2c_1d(static_cast<int>(plan->size), in, out, FFTW_ESTIMATE);
    fftw_free(in);
    fftw_free(out);
    return plan->plan != nullptr ? 0 : -1;
}

void free_spectrum_plan(SpectrumPlan *plan)
{
    if (plan->plan != nullptr)
        fftw_destroy_plan(plan->plan);
    plan->plan = nullptr;
}

void make_spectrum_work(SpectrumWork *work, const SpectrumPlan *plan)
{
    size_t size = static_cast<size_t>(plan->size), bins = static_cast<size_t>(plan->bins);
    work->input = fftw_alloc_real(size);
    std::memset(work->input, 0, size * sizeof(double));
    work->plain = fftw_alloc_complex(bins);
    if (plan->chirp) {
        work->slope = fftw_alloc_complex(bins);
        work->timed = fftw_alloc_complex(bins);
    }
    work->power.resize(bins);
}

void free_spectrum_work(SpectrumWork *work)
{
    fftw_free(work->input);
    fftw_free(work->plain);
    fftw_free(work->slope);
    fftw_free(work->timed);
    *work = SpectrumWork{};
}

namespace {

// The window's samples times the sound, centre at index 0, the earlier half
// wrapped to the end; the zeros between stay as they are (FFTW keeps the
// input of an out-of-place real transform).
void fill_input(const SpectrumPlan *plan, double *input, const double *weights, const double *centre)
{
    long half = plan->half, size = plan->size;
    for (long t = 0; t <= half; t++)
        input[t] = weights[t + half] * centre[t];
    for (long t = -half; t < 0; t++)
        input[size + t] = weights[t + half] * centre[t];
}

} // namespace

void analyse_spectra(const SpectrumPlan *plan, SpectrumWork *work, const double *centre)
{
    fill_input(plan, work->input, plan->window.data(), centre);
    fftw_execute_dft_r2c(plan->plan, work->input, work->plain);
    for (long k = 0; k < plan->bins; k++) {
        double re = work->plain[k][0], im = work->plain[k][1];
        work->power[static_cast<size_t>(k)] = re * re + im * im;
    }
    if (!plan->chirp)
        return;
    fill_input(plan, work->input, plan->slope.data(), centre);
    fftw_execute_dft_r2c(plan->plan, work->input, work->slope);
    fill_input(plan, work->input, plan->timed.data(), centre);
    fftw_execute_dft_r2c(plan->plan, work->input, work->timed);
}

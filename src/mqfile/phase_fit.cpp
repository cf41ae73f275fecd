// The phase fit's bins: bin i counts mismatches from i / 4096 to (i + 1) /
// 4096 rad, so 0.5 rad is the edge between bins 2047 and 2048; the median is
// the middle of the bin that holds it (for an even count, the mean of the
// two middle values' bins).
#include "mqfile/phase_fit.h"

#include <cmath>
#include <cstdint>

#include "toolkit/angles.h"

static const double BINS_PER_RADIAN = 4096.0;

void start_phase_fit(PhaseFit *fit, double period)
{
    *fit = PhaseFit();
    fit->period = period;
    fit->bins.assign(static_cast<size_t>(PI * BINS_PER_RADIAN) + 1, 0);
}

// Below this magnitude x / 2 pi converts to an int64_t, with room to spare.
static const double QUOTIENT_EXACT_BELOW = 0x1p40;

// std::remainder(x, 2 pi), the same to the bit, without its long exact
// division where the nearest whole number n to x / 2 pi is plain. The
// remainder x - n 2 pi is a double, so one fused multiply-add gives it
// exactly. The whole number taken from the rounded quotient may be another
// one near a half; x less any other whole multiple lies at least pi off,
// and one rounding keeps it there. So a result clearly within pi is the
// remainder, and anything near pi, or beyond the quick range, goes to
// std::remainder.
double remainder_two_pi(double x)
{
    const double period = 2 * PI;
    if (!(std::fabs(x) < QUOTIENT_EXACT_BELOW))
        return std::remainder(x, period);
    // A whole number next to x / 2 pi, or that number itself.
    const double n = static_cast<double>(static_cast<int64_t>(x * (1.0 / period) + std::copysign(0.5, x)));
    const double r = std::fma(-n, period, x);
    if (!(std::fabs(r) < PI * (1.0 - 0x1p-30)))
        return std::remainder(x, period);
    return r == 0.0 ? std::copysign(0.0, x) : r;   // a zero remainder takes x's sign
}

double phase_mismatch(double phase1, double freq1, double phase2, double freq2, double period)
{
    const double step = phase2 - phase1 - PI * (freq1 + freq2) * period;
    if (!std::isfinite(step))
        return NAN;
    return std::fabs(remainder_two_pi(step));
}

void fit_record_links(PhaseFit *fit, const MqRecord &record, const MqRecord &next)
{
    // The count and the period held here, as the bins' stores might
    // otherwise reach them.
    int64_t *bins = fit->bins.data();
    const size_t last_bin = fit->bins.size() - 1;
    const double period = fit->period;
    int64_t links = 0;
    for (const MqPeak &p : record) {
        if (p.link < 1 || static_cast<size_t>(p.link) > next.size() || !(p.amp > 0.0f))
            continue;
        const MqPeak &q = next[static_cast<size_t>(p.link) - 1];
        if (!(q.amp > 0.0f))
            continue;
        const double m = phase_mismatch(p.phase, p.freq, q.phase, q.freq, period);
        if (!(m >= 0.0))
            continue;
        size_t bin = static_cast<size_t>(m * BINS_PER_RADIAN);
        if (bin > last_bin)
            bin = last_bin;
        bins[bin]++;
        links++;
    }
    fit->links += links;
}

// The middle of the bin holding the value of 0-based rank r.
static double ranked_value(const PhaseFit *fit, int64_t r)
{
    int64_t below = 0;
    for (size_t i = 0; i < fit->bins.size(); i++) {
        below += fit->bins[i];
        if (below > r)
            return (static_cast<double>(i) + 0.5) / BINS_PER_RADIAN;
    }
    return PI;
}

double median_mismatch(const PhaseFit *fit)
{
    if (fit->links == 0)
        return NAN;
    const int64_t n = fit->links;
    if (n % 2 == 1)
        return ranked_value(fit, n / 2);
    return 0.5 * (ranked_value(fit, n / 2 - 1) + ranked_value(fit, n / 2));
}

bool phases_fit(const PhaseFit *fit)
{
    return median_mismatch(fit) < PHASES_FIT_BELOW;
}

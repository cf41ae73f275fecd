// The phase fit's bins: bin i sums the weights of the mismatches from
// i / 4096 to (i + 1) / 4096 rad, so 0.7 rad lies in bin 2867; the median
// is the middle of the bin where half the weight is reached.
#include "mqfile/phase_fit.h"

#include <cmath>
#include <cstdint>

#include "phase/angles.h"

static const double BINS_PER_RADIAN = 4096.0;

void start_phase_fit(PhaseFit *fit, double period)
{
    *fit = PhaseFit();
    fit->period = period;
    fit->bins.assign(static_cast<size_t>(PI * BINS_PER_RADIAN) + 1, 0.0);
}

// 2 pi as the sum of two doubles of 25 significant bits each (the low one
// holds the bits of 2 pi that the high one leaves), so that whole multiples
// below 2^26 of either are exact.
static const double TWO_PI_HIGH = 0x1.921fb5p+2;
static const double TWO_PI_LOW = 0x1.110b46p-24;

// Below this magnitude the whole number nearest x / 2 pi stays below 2^26.
static const double QUICK_BELOW = 0x1p28;

// std::remainder(x, 2 pi), the same to the bit, without its long exact
// division where the nearest whole number n to x / 2 pi is plain. The
// remainder x - n 2 pi is a double, and for that n it comes exactly in two
// subtractions of exact products: x - n TWO_PI_HIGH is exact, as x lies
// within a factor of two of n TWO_PI_HIGH when n is not 0, and so is its
// difference with n TWO_PI_LOW, which is the remainder itself. The whole
// number taken from the rounded quotient may be the other one next to a
// half; x less any other whole multiple lies at least pi off, and the few
// roundings keep it there. So a result clearly within pi is the remainder,
// and anything near pi, or beyond the quick range, goes to std::remainder.
double remainder_two_pi(double x)
{
    const double period = 2 * PI;
    if (!(std::fabs(x) < QUICK_BELOW))
        return std::remainder(x, period);
    // A whole number next to x / 2 pi, or that number itself.
    const double n = static_cast<double>(static_cast<int64_t>(x * (1.0 / period) + std::copysign(0.5, x)));
    const double r = (x - n * TWO_PI_HIGH) - n * TWO_PI_LOW;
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
    double *bins = fit->bins.data();
    const size_t last_bin = fit->bins.size() - 1;
    const double period = fit->period;
    int64_t links = 0;
    double weight = 0.0;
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
        const double w = static_cast<double>(p.amp < q.amp ? p.amp : q.amp);
        bins[bin] += w;
        weight += w;
        links++;
    }
    fit->links += links;
    fit->weight += weight;
}

static double bin_middle(size_t i)
{
    return (static_cast<double>(i) + 0.5) / BINS_PER_RADIAN;
}

double median_mismatch(const PhaseFit *fit)
{
    if (fit->links == 0)
        return NAN;
    // Sums of the bins in the same order as the total, so that equal
    // weights reach the half exactly where a plain count would.
    double below = 0.0;
    const size_t count = fit->bins.size();
    for (size_t i = 0; i < count; i++) {
        below += fit->bins[i];
        if (2 * below < fit->weight)
            continue;
        if (2 * below > fit->weight)
            return bin_middle(i);
        for (size_t j = i + 1; j < count; j++)
            if (fit->bins[j] > 0)
                return 0.5 * (bin_middle(i) + bin_middle(j));
        return bin_middle(i);
    }
    return PI;
}

bool phases_fit(const PhaseFit *fit)
{
    return median_mismatch(fit) < PHASES_FIT_BELOW;
}

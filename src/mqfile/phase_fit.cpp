// The phase fit's bins: bin i counts mismatches from i / 4096 to (i + 1) /
// 4096 rad, so 0.5 rad is the edge between bins 2047 and 2048; the median is
// the middle of the bin that holds it (for an even count, the mean of the
// two middle values' bins).
#include "mqfile/phase_fit.h"

#include <cmath>

#include "toolkit/angles.h"

static const double BINS_PER_RADIAN = 4096.0;

void start_phase_fit(PhaseFit *fit, double period)
{
    *fit = PhaseFit();
    fit->period = period;
    fit->bins.assign(static_cast<size_t>(PI * BINS_PER_RADIAN) + 1, 0);
}

double phase_mismatch(double phase1, double freq1, double phase2, double freq2, double period)
{
    const double step = phase2 - phase1 - PI * (freq1 + freq2) * period;
    if (!std::isfinite(step))
        return NAN;
    return std::fabs(std::remainder(step, 2 * PI));
}

void fit_record_links(PhaseFit *fit, const MqRecord &record, const MqRecord &next)
{
    for (const MqPeak &p : record) {
        if (p.link < 1 || static_cast<size_t>(p.link) > next.size() || !(p.amp > 0.0f))
            continue;
        const MqPeak &q = next[static_cast<size_t>(p.link) - 1];
        if (!(q.amp > 0.0f))
            continue;
        const double m = phase_mismatch(p.phase, p.freq, q.phase, q.freq, fit->period);
        if (!(m >= 0.0))
            continue;
        size_t bin = static_cast<size_t>(m * BINS_PER_RADIAN);
        if (bin >= fit->bins.size())
            bin = fit->bins.size() - 1;
        fit->bins[bin]++;
        fit->links++;
    }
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

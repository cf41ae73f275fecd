// The phase fit's bins: bin i sums the weights of the mismatches from
// i / 4096 to (i + 1) / 4096 rad, so 0.7 rad lies in bin 2867; the median
// is the middle of the bin where half the weight is reached. A step's
// links are binned first, all alike and without branches, then added to
// their bins in their order, and the step's total is taken as their sum in
// that order would give it.
#include "phase/phase_fit.h"

#include <cmath>
#include <cstring>

#include "phase/angles.h"
#include "phase/remainder_two_pi.h"

static const double BINS_PER_RADIAN = 4096.0;
static const int32_t LAST_BIN = static_cast<int32_t>(PI * BINS_PER_RADIAN);

// A bin that binning could not decide: the step is beyond the quick range
// of whole turns, or not a finite number.
static const int32_t BIN_UNDECIDED = -1;
// No bin: the position holds no link to count.
static const int32_t BIN_NONE = -2;

void start_phase_fit(PhaseFit *fit, double period)
{
    *fit = PhaseFit();
    fit->period = period;
    fit->bins.assign(static_cast<size_t>(LAST_BIN) + 1, 0.0);
}

void begin_phase_links(PhaseFit *fit, size_t n)
{
    PhaseLinks *step = &fit->step;
    if (step->weight.size() < n) {
        for (std::vector<float> *v : {&step->phase1, &step->freq1, &step->phase2, &step->freq2, &step->weight})
            v->resize(n);
        step->bin.resize(n);
    }
    step->count = 0;
}

static inline double predicted_step(double phase1, double freq1, double phase2, double freq2, double period)
{
    return phase2 - phase1 - PI * (freq1 + freq2) * period;
}

static inline int32_t bin_of(double mismatch)
{
    const int32_t bin = static_cast<int32_t>(mismatch * BINS_PER_RADIAN);
    return bin < LAST_BIN ? bin : LAST_BIN;
}

double phase_mismatch(double phase1, double freq1, double phase2, double freq2, double period)
{
    const double step = predicted_step(phase1, freq1, phase2, freq2, period);
    if (!std::isfinite(step))
        return NAN;
    return std::fabs(remainder_two_pi(step));
}

// The bit patterns of the largest weight and of the smallest above 0 (0
// when none is), as bin_links finds them on its way.
struct WeightRange {
    uint32_t most, least;
};

// The bin of each link whose step lies in the quick range. The bin needs
// only the size of the remainder: for the nearest whole number of turns
// less_turns is the remainder exactly, and for its neighbour, taken only
// where the remainder is within a rounding of pi, it is as near pi, whose
// bin is the last either way. So no step here needs std::remainder. The
// loop has no branch, so that it is worked out a few links at a time; its
// clones for wider vectors round alike, as the tree contracts no
// multiply-add. On the way it finds the range of the weights.
static inline __attribute__((always_inline)) WeightRange bin_links_loop(PhaseLinks *step, double period)
{
    const float *phase1 = step->phase1.data(), *freq1 = step->freq1.data();
    const float *phase2 = step->phase2.data(), *freq2 = step->freq2.data();
    const float *weight = step->weight.data();
    int32_t *__restrict bin = step->bin.data();
    const size_t count = step->count;
    // Weights are 0 or above, whose bit patterns are in their order; less
    // one, a 0 wraps round to the top.
    uint32_t most = 0, least_less_one = UINT32_MAX;
    for (size_t i = 0; i < count; i++) {
        uint32_t bits;
        std::memcpy(&bits, &weight[i], sizeof bits);
        most = bits > most ? bits : most;
        least_less_one = bits - 1 < least_less_one ? bits - 1 : least_less_one;
        const double x = predicted_step(phase1[i], freq1[i], phase2[i], freq2[i], period);
        const bool quick = std::fabs(x) < TURNS_QUICK_BELOW;
        const double in_range = quick ? x : 0.0;
        const int32_t b = bin_of(std::fabs(less_turns(in_range, turns_near(in_range))));
        // weight > 0 ? (quick ? b : BIN_UNDECIDED) : BIN_NONE, in arithmetic
        // on 0 and 1, which the vectoriser takes where it leaves a choice.
        const int32_t decided = static_cast<int32_t>(quick) * (b - BIN_UNDECIDED) + BIN_UNDECIDED;
        bin[i] = static_cast<int32_t>(weight[i] > 0.0f) * (decided - BIN_NONE) + BIN_NONE;
    }
    return WeightRange{most, least_less_one + 1};
}

#if defined(__GNUC__) && defined(__x86_64__) && !defined(TRACKWELD_NO_CLONES)
__attribute__((target("avx2"))) static WeightRange bin_links_avx2(PhaseLinks *step, double period)
{
    return bin_links_loop(step, period);
}

static WeightRange bin_links(PhaseLinks *step, double period)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return bin_links_avx2(step, period);
    return bin_links_loop(step, period);
}
#else
static WeightRange bin_links(PhaseLinks *step, double period)
{
    return bin_links_loop(step, period);
}
#endif

// The weights of a step summed in their order, those of positions without
// a bin left out.
static double weight_in_order(const PhaseLinks *step)
{
    double total = 0.0;
    for (size_t i = 0; i < step->count; i++)
        if (step->bin[i] != BIN_NONE)
            total += static_cast<double>(step->weight[i]);
    return total;
}

// True when the weights of a step sum to the same double in every order,
// as no partial sum rounds: each is a whole multiple of the smallest
// weight's last place, 2^(e - 150) for its exponent field e (taken as 1
// for a subnormal), and below count times 2^(E - 126) for the largest's,
// so below 2^53 of those places when E - e + ceil(log2(count)) <= 29. A
// weight not finite, or with its sign set (-0 too), fails it, as its bit
// pattern reads 255 or more in place of E.
static bool weights_sum_exactly(WeightRange range, size_t count)
{
    if (range.least == 0)
        return true;   // all 0
    const int32_t top = static_cast<int32_t>(range.most >> 23);
    const int32_t bottom = (range.least >> 23) > 1 ? static_cast<int32_t>(range.least >> 23) : 1;
    int32_t count_bits = 0;
    while ((size_t{1} << count_bits) < count)
        count_bits++;
    return top < 255 && top - bottom + count_bits <= 29;
}

// The weights of a step summed in four lanes; the same double as in their
// order when weights_sum_exactly holds. Positions without a bin weigh 0,
// and adding 0 to a sum of weights above 0 leaves it as it is.
static double weight_in_lanes(const float *weight, size_t count)
{
    double lane[4] = {0.0, 0.0, 0.0, 0.0};
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
        for (size_t l = 0; l < 4; l++)
            lane[l] += static_cast<double>(weight[i + l]);
    for (; i < count; i++)
        lane[0] += static_cast<double>(weight[i]);
    return (lane[0] + lane[1]) + (lane[2] + lane[3]);
}

void fit_links(PhaseFit *fit)
{
    PhaseLinks *step = &fit->step;
    const WeightRange range = bin_links(step, fit->period);
    // The count and the period held here, as the bins' stores might
    // otherwise reach them.
    double *bins = fit->bins.data();
    const double period = fit->period;
    int32_t *bin = step->bin.data();
    const float *weight = step->weight.data();
    const size_t count = step->count;
    int64_t links = 0;
    bool dropped = false;   // a link of a weight above 0 that is not counted
    for (size_t i = 0; i < count; i++) {
        int32_t b = bin[i];
        if (b < 0) {
            if (b == BIN_NONE)
                continue;
            const double m = phase_mismatch(step->phase1[i], step->freq1[i], step->phase2[i], step->freq2[i], period);
            if (!(m >= 0.0)) {
                bin[i] = BIN_NONE;
                dropped = true;
                continue;
            }
            b = bin_of(m);
        }
        bins[b] += static_cast<double>(weight[i]);
        links++;
    }
    fit->links += links;
    // The step's total as the sum in the links' order gives it, which the
    // median compares the bins' sums with.
    fit->weight += !dropped && weights_sum_exactly(range, count) ? weight_in_lanes(weight, count)
                                                                   : weight_in_order(step);
    step->count = 0;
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

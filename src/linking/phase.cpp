// Phase arithmetic in double precision, stored into single precision.
//
// wrap_phase steps by 2 pi as the rule reads; wrap_phase_fast gives exactly the result of stepping by 2 pi one rounding at a
// time, but crosses each power-of-two range of large values in one jump.
// Take y in the range [2^e, 2^(e+1)), a multiple of the float spacing
// u = 2^(e-23) there, hence an even multiple of the double spacing
// g = 2^(e-52). One step is y - 2 pi computed in double precision, then
// rounded to a float:
//   - while y - 2 pi stays in the range, the double rounding removes the same
//     amount R from every such y (a tie would go to the even neighbour, whose
//     parity depends on 2 pi alone);
//   - while y - R stays in the range too, it is then rounded to a multiple of
//     u; with r = R mod u, it loses R - r when r < u/2 and R - r + u when
//     r > u/2, the same for every y.
// So every step whose operand lies at least max(2 pi, R) above 2^e subtracts
// the same amount, measured once per range, and a run of them is one
// subtraction from the float's fraction bits. The step that leaves the range,
// from y less than both 2 pi and the R of the range below above 2^e, lands in
// the range below, where its double rounding and float rounding are those of
// every step there (y is a multiple of that range's spacing too), so it
// subtracts that range's amount. Only r = u/2 exactly, a tie whose outcome
// would depend on y, is stepped singly, and so are the values below 16, and
// the few operands just above 2^e outside both cases.
//
// Guarded by Differential.WrapPhaseSmallAndMediumValues and
// Differential.WrapPhaseAtEveryBinade, which compare wrap_phase_fast with
// wrap_phase bit for bit around every binade's edges, and by
// BirthsDeaths.WrapMatchesSingleSteps and HugeAndNonFinitePhasesEndAndWrap.
#include "linking/phase.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Above this magnitude a step of 2 pi may no longer change a float.
static const double STEPWISE_LIMIT = 134217728.0; // 2^27

float death_phase(float phase, float freq, double dt)
{
    return static_cast<float>(phase - freq * dt * TWO_PI);
}

float birth_phase(float phase, float freq, double dt)
{
    return static_cast<float>(phase - freq * dt * (-TWO_PI));
}

static float step_down(float y)
{
    return static_cast<float>(y - TWO_PI);
}

// The steps of one range [2^e, 2^(e+1)), in units of the float spacing u
// there: every step from an operand whose fraction bits are at least lowest
// (the operand lies at least max(2 pi, R) above 2^e) subtracts units, 0
// where the range is stepped singly; an operand whose fraction bits are
// below cross steps into the range below by that range's units, 0 where it
// cannot.
struct RangeStep {
    uint32_t lowest;
    uint32_t units;
    uint32_t cross;
    double removed;   // R
    // n / units for every n below 2^23, as (n * units_magic) >> units_shift.
    uint64_t units_magic;
    int units_shift;
};

// With 2^c >= d and shift = 23 + c, magic = ceil(2^shift / d) exceeds
// 2^shift / d by less than 1, and n < 2^23 times that excess, over 2^shift,
// stays below 1 / d: so n * magic >> shift is n / d rounded down, for every
// such n. The product stays below 2^48.
static void set_units_division(RangeStep *r)
{
    int c = 0;
    while ((1ull << c) < r->units)
        c++;
    r->units_shift = 23 + c;
    r->units_magic = ((1ull << r->units_shift) + r->units - 1) / r->units;
}

const int FIRST_JUMP_RANGE = 4;   // [16, 32)
const int LAST_JUMP_RANGE = 26;   // [2^26, 2^27)

static float with_bits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

static uint32_t bits_of(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

struct RangeSteps {
    RangeStep range[LAST_JUMP_RANGE + 1];
};

// Measures each range's step on the operand 2^e + 8, which lies above both
// bounds (R differs from 2 pi by at most g/2).
static RangeSteps measure_range_steps()
{
    RangeSteps steps = {};
    for (int e = FIRST_JUMP_RANGE; e <= LAST_JUMP_RANGE; e++) {
        double u = std::ldexp(1.0, e - 23);
        float y = with_bits((static_cast<uint32_t>(e + 127) << 23) | static_cast<uint32_t>(8.0 / u));
        double removed = static_cast<double>(y) - (static_cast<double>(y) - TWO_PI);
        double units = (static_cast<double>(y) - step_down(y)) / u;
        double lowest = std::ceil(std::fmax(TWO_PI, removed) / u);
        if (std::fmod(removed, u) != u / 2 && units >= 1 && units <= lowest) {
            steps.range[e] = {static_cast<uint32_t>(lowest), static_cast<uint32_t>(units), 0, removed, 0, 0};
            set_units_division(&steps.range[e]);
        }
    }
    for (int e = FIRST_JUMP_RANGE + 1; e <= LAST_JUMP_RANGE; e++) {
        const RangeStep &below = steps.range[e - 1];
        if (steps.range[e].units == 0 || below.units == 0)
            continue;
        double u = std::ldexp(1.0, e - 23);
        double under_two_pi = std::ceil(TWO_PI / u);             // f u < 2 pi
        double under_removed = std::floor(below.removed / u) + 1;  // f u <= R below
        steps.range[e].cross = static_cast<uint32_t>(std::fmin(under_two_pi, under_removed));
    }
    return steps;
}

// What the descent reads of one range, packed: lowest, units and the
// division by units of its RangeStep, and how the run's last step crosses
// into the range below: it does when the fraction left is below below_limit
// (below cross and at most half the units of the range below: 0 where it
// cannot), and the fraction lands at below_base + 2 fraction, below_base
// being 2^23 less the units of the range below.
struct RangeJump {
    uint32_t lowest;
    uint32_t units;   // 0: the range is stepped singly
    uint32_t below_limit;
    uint32_t below_base;
    uint64_t units_magic;
    uint64_t units_shift;
};

struct RangeJumps {
    RangeJump range[LAST_JUMP_RANGE + 1];
};

static RangeJumps pack_range_jumps()
{
    const RangeSteps steps = measure_range_steps();
    RangeJumps jumps = {};
    for (int e = FIRST_JUMP_RANGE; e <= LAST_JUMP_RANGE; e++) {
        const RangeStep &r = steps.range[e];
        RangeJump &j = jumps.range[e];
        j = {r.lowest, r.units, 0, 0, r.units_magic, static_cast<uint64_t>(r.units_shift)};
        if (r.cross == 0)
            continue;
        // 2 fraction < units below, for whole numbers: fraction < (units below + 1) / 2.
        uint32_t below_units = steps.range[e - 1].units;
        uint32_t half = (below_units + 1) / 2;
        j.below_base = (1u << 23) - below_units;
        // The fraction lands at below_base or above, where the range below
        // must step in a run at once; elsewhere the run's last step is taken
        // singly.
        if (j.below_base >= steps.range[e - 1].lowest)
            j.below_limit = r.cross < half ? r.cross : half;
    }
    return jumps;
}

// The fraction that the run of range r leaves of fraction, at least lowest.
// The last operand keeps a fraction of at least lowest, and units is at most
// lowest: the range does not change.
static inline uint32_t after_run(uint32_t fraction, const RangeJump *r)
{
    uint32_t runs = static_cast<uint32_t>((static_cast<uint64_t>(fraction - r->lowest) * r->units_magic) >> r->units_shift);
    return fraction - (runs + 1) * r->units;
}

static const RangeJumps RANGE_JUMPS = pack_range_jumps();

// The value that single steps down from y reach while y > pi. Within the
// ranges that step in runs, a run's last step lands in the range below
// whenever cross allows it, and that range steps in runs too (cross is 0
// otherwise): so the descent goes on there on the fraction bits alone, until
// a range ends in a single step.
static float descend(float y)
{
    const float lowest_run = static_cast<float>(1 << FIRST_JUMP_RANGE);   // below it every step is single
    while (y >= lowest_run) {
        uint32_t bits = bits_of(y);
        uint32_t e = (bits >> 23) - 127;   // y >= 16: 4 or more
        if (e - FIRST_JUMP_RANGE > LAST_JUMP_RANGE - FIRST_JUMP_RANGE || RANGE_JUMPS.range[e].units == 0) {
            y = step_down(y);
            continue;
        }
        uint32_t fraction = bits & 0x7FFFFF;
        const RangeJump *r = &RANGE_JUMPS.range[e];
        if (fraction >= r->lowest)
            fraction = after_run(fraction, r);
        while (fraction < r->below_limit) {
            // In the range below, y has the fraction 2^23 + 2 fraction, at
            // least below_base, so at least that range's lowest.
            fraction = r->below_base + 2 * fraction;
            r--;
            fraction = after_run(fraction, r);
        }
        e = static_cast<uint32_t>(r - RANGE_JUMPS.range);
        y = step_down(with_bits(((e + 127) << 23) | fraction));
    }
    while (y > PI)
        y = step_down(y);
    return y;
}

// Values beyond single steps are brought within them first.
static void reduce_huge(float *phase)
{
    if (std::fabs(*phase) > STEPWISE_LIMIT)   // infinities too
        *phase = static_cast<float>(std::remainder(static_cast<double>(*phase), TWO_PI));
}

void wrap_phase(float *phase)
{
    reduce_huge(phase);
    while (*phase < -PI)
        *phase = static_cast<float>(*phase + TWO_PI);
    while (*phase > PI)
        *phase = static_cast<float>(*phase - TWO_PI);
}

void wrap_phase_fast(float *phase)
{
    reduce_huge(phase);
    // Stepping up from below -pi mirrors stepping down from above pi, since
    // every rounding is symmetric about zero.
    if (*phase > PI)
        *phase = descend(*phase);
    else if (*phase < -PI)
        *phase = -descend(-*phase);
}

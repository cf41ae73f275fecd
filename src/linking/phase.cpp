// Phase arithmetic in double precision, stored into single precision.
//
// wrap_phase gives exactly the result of stepping by 2 pi one rounding at a
// time, but crosses each power-of-two range of large values in one jump.
// Within the range [2^e, 2^(e+1)) of a value y >= 2^e + 8, one step is
// y - 2 pi computed in double precision, then rounded to a float:
//   - y is a multiple of the float spacing u = 2^(e-23), hence an even
//     multiple of the double spacing g = 2^(e-52) of the range, and y - 2 pi
//     stays in the range, so the double rounding removes the same amount R
//     from every such y (a tie would go to the even neighbour, whose parity
//     depends on 2 pi alone);
//   - y - R is then rounded to a multiple of u; with r = R mod u, it loses
//     R - r when r < u/2 and R - r + u when r > u/2, the same for every y.
// So every step whose operand lies at or above 2^e + 8 subtracts the same
// amount, and a run of them is one subtraction. Only r = u/2 exactly, a tie
// whose outcome would depend on y, is stepped singly.
#include "linking/phase.h"

#include <cmath>
#include <cstdint>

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

// The value that single steps down from y reach while y > pi.
static float descend(float y)
{
    while (y > PI) {
        int exponent;
        std::frexp(y, &exponent);
        double low = std::ldexp(1.0, exponent - 1);   // y lies in [low, 2 low)
        if (y >= low + 8.0 && low >= 16.0) {
            double u = std::ldexp(1.0, exponent - 24);
            float next = step_down(y);
            double removed = static_cast<double>(y) - (static_cast<double>(y) - TWO_PI);
            double step = static_cast<double>(y) - next;
            if (std::fmod(removed, u) != u / 2 && step > 0.0) {
                // Steps from every operand in [low + 8, y] subtract the same
                // amount; all of these are multiples of u, so the count is
                // exact in integers.
                int64_t room = static_cast<int64_t>((y - (low + 8.0)) / u);
                int64_t count = room / static_cast<int64_t>(step / u) + 1;
                y = static_cast<float>(y - static_cast<double>(count) * step);
                continue;
            }
        }
        y = step_down(y);
    }
    return y;
}

void wrap_phase(float *phase)
{
    if (std::isinf(*phase) || std::fabs(*phase) > STEPWISE_LIMIT)
        *phase = static_cast<float>(std::remainder(static_cast<double>(*phase), TWO_PI));
    // Stepping up from below -pi mirrors stepping down from above pi, since
    // every rounding is symmetric about zero.
    if (*phase < -PI)
        *phase = -descend(-*phase);
    *phase = descend(*phase);
}

// Phase arithmetic in double precision, stored into single precision.
#include "linking/phase.h"

#include <cmath>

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

// Adds 2 pi, rounding to single precision after each addition, while x lies
// below -pi. Where the sums stay within one binade of floats (a range of
// equal spacing), every addition adds the same amount, so a run of them is
// taken at once with the same result; without that, a phase near 2^27 would
// take some twenty million additions.
static float raise_above_minus_pi(float x)
{
    while (x < -PI) {
        float next = static_cast<float>(x + TWO_PI);
        double step = static_cast<double>(next) - x;
        int exponent;
        std::frexp(x, &exponent);
        double binade_floor = std::ldexp(1.0, exponent - 1);   // |x| lies in [binade_floor, 2 binade_floor)
        double room = -binade_floor - x - TWO_PI;              // how far a sum stays in the binade
        double steps = std::floor(room / step) - 1.0;          // one less, against rounding in room / step
        x = steps >= 1.0 ? static_cast<float>(x + steps * step) : next;
    }
    return x;
}

void wrap_phase(float *phase)
{
    if (std::isinf(*phase) || std::fabs(*phase) > STEPWISE_LIMIT)
        *phase = static_cast<float>(std::remainder(static_cast<double>(*phase), TWO_PI));
    *phase = raise_above_minus_pi(*phase);
    // Rounding is symmetric: subtracting 2 pi while x > pi mirrors the loop above.
    *phase = -raise_above_minus_pi(-*phase);
}

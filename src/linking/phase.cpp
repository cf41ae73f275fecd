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

void wrap_phase(float *phase)
{
    if (std::isinf(*phase) || std::fabs(*phase) > STEPWISE_LIMIT)
        *phase = static_cast<float>(std::remainder(static_cast<double>(*phase), TWO_PI));
    while (*phase < -PI)
        *phase = static_cast<float>(*phase + TWO_PI);
    while (*phase > PI)
        *phase = static_cast<float>(*phase - TWO_PI);
}

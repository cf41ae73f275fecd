// The smoothest cubic phase between two breakpoints.
#include "phase/cubic_phase.h"

#include <cmath>

CubicPhase smoothest_cubic_phase(double cycles_a, double freq_a, double cycles_b, double freq_b, double T)
{
    // The phase must advance by d = (cycles_b + M) - cycles_a - freq_a T
    // beyond a's frequency, and the frequency change by df.
    double M = std::nearbyint((cycles_a + freq_a * T - cycles_b) + (freq_b - freq_a) * T / 2);
    double d = cycles_b + M - cycles_a - freq_a * T;
    double df = freq_b - freq_a;
    CubicPhase c;
    c.p0 = cycles_a;
    c.p1 = freq_a;
    c.p2 = 3 * d / (T * T) - df / T;
    c.p3 = -2 * d / (T * T * T) + df / (T * T);
    return c;
}

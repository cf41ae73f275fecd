// The remainder of a phase by whole turns, exact, with std::remainder only
// where the nearest whole number of turns is in doubt.
#include "phase/remainder_two_pi.h"

#include <cmath>

#include "phase/angles.h"

double remainder_two_pi(double x)
{
    if (!(std::fabs(x) < TURNS_QUICK_BELOW))
        return std::remainder(x, TWO_PI);
    const double r = less_turns(x, turns_near(x));
    if (!(std::fabs(r) < PI * (1.0 - 0x1p-30)))
        return std::remainder(x, TWO_PI);
    return r == 0.0 ? std::copysign(0.0, x) : r;   // a zero remainder takes x's sign
}

// Phases reduced by whole turns: std::remainder(x, 2 pi) to the bit, in a
// few exact steps for every x of moderate size.
#ifndef TRACKWELD_PHASE_REMAINDER_TWO_PI_H
#define TRACKWELD_PHASE_REMAINDER_TWO_PI_H

#include <cmath>
#include <cstdint>

// 2 pi as the sum of two doubles of 25 significant bits each (the low one
// holds the bits of 2 pi that the high one leaves), so that whole multiples
// below 2^26 of either are exact.
constexpr double TWO_PI_HIGH = 0x1.921fb5p+2;
constexpr double TWO_PI_LOW = 0x1.110b46p-24;

// Below this magnitude the whole number nearest x / 2 pi stays below 2^26.
constexpr double TURNS_QUICK_BELOW = 0x1p28;

// A whole number of turns next to x / 2 pi, for |x| below
// TURNS_QUICK_BELOW: the nearest, or its neighbour when x / 2 pi lies
// within a rounding of a half.
inline double turns_near(double x)
{
    return static_cast<double>(static_cast<int32_t>(x * (1.0 / (2 * 3.141592653589793)) + std::copysign(0.5, x)));
}

// x less n whole turns, as two subtractions of exact products. For |x|
// below TURNS_QUICK_BELOW and n the whole number nearest x / 2 pi, this is
// the remainder exactly: x - n TWO_PI_HIGH is exact, as x lies within a
// factor of two of n TWO_PI_HIGH when n is not 0, and so is its
// difference with n TWO_PI_LOW, which is the remainder itself. For the
// other neighbour it lies at least pi off, and the few roundings keep it
// there.
inline double less_turns(double x, double n)
{
    return (x - n * TWO_PI_HIGH) - n * TWO_PI_LOW;
}

// std::remainder(x, 2 pi), the same to the bit, without its long exact
// division where the nearest whole number of turns is plain: a result of
// less_turns clearly within pi is the remainder, and anything near pi, or
// beyond the quick range, goes to std::remainder.
double remainder_two_pi(double x);

#endif

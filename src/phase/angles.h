// The doubles nearest to pi and 2 pi, for every phase in radians.
#ifndef TRACKWELD_PHASE_ANGLES_H
#define TRACKWELD_PHASE_ANGLES_H

constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;

#endif

// Axes of the SVG picture: linear scales over round tick steps, and the
// frame, grid, ticks and labels drawn from them.
#ifndef TRACKWELD_MQDUMP_SVG_AXES_H
#define TRACKWELD_MQDUMP_SVG_AXES_H

#include <cstdio>

struct AxisScale {
    double lo, hi;                 // data range, widened to whole ticks
    double step;                   // tick step: 1, 2 or 5 times a power of ten
    double pixel_lo, pixel_hi;     // where lo and hi are drawn
};

// A scale covering lo..hi with about target ticks; an empty range is
// widened upwards, by one unit at 0.
AxisScale nice_scale(double lo, double hi, int target, double pixel_lo, double pixel_hi);

double scale_pixel(const AxisScale *scale, double value);

// The plot frame, grid lines, ticks with their labels and the two axis
// titles; x runs along the bottom, y up the left side.
void print_axes(FILE *out, const AxisScale *x, const AxisScale *y, const char *x_title, const char *y_title);

#endif

// Tick steps, scales and the axis drawing.
#include "mqdump/svg_axes.h"

#include <cmath>
#include <initializer_list>

// Divides the range by target to get a raw step, then rounds that up to a round step, so there are
// usually no more intervals than target. For 0 to 1000 with target 8, raw is 125 and power 100;
// factor 1 is too small and factor 2 gives a step of 200, so the axis has five intervals.
AxisScale nice_scale(double lo, double hi, int target, double pixel_lo, double pixel_hi)
{
    // An empty or reversed range would make raw zero or negative, which log10 cannot take. A range
    // of 5 to 5 becomes 5 to 10.
    if (!(hi > lo))
        hi = lo + (lo != 0.0 ? std::fabs(lo) : 1.0);
    double raw = (hi - lo) / target;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= raw)
            break;
    }
    AxisScale scale;
    scale.step = step;
    // The 1e-9 keeps a bound that already lies on a tick from moving a whole step outwards through
    // rounding: 0.3 / 0.1 comes out just under 3, and a bare floor would start the axis at 0.2.
    scale.lo = std::floor(lo / step + 1e-9) * step;
    scale.hi = std::ceil(hi / step - 1e-9) * step;
    // scale_pixel divides by hi - lo, so the scale must never be left with no width.
    if (!(scale.hi > scale.lo))
        scale.hi = scale.lo + step;
    scale.pixel_lo = pixel_lo;
    scale.pixel_hi = pixel_hi;
    return scale;
}

double scale_pixel(const AxisScale *scale, double value)
{
    // pixel_hi may be smaller than pixel_lo, which is how the y axis grows upwards: with 0 to 1000
    // drawn from 650 to 70, the value 500 lands at 360. Values outside lo..hi are not clamped.
    return scale->pixel_lo + (value - scale->lo) * (scale->pixel_hi - scale->pixel_lo) / (scale->hi - scale->lo);
}

// Decimals enough to tell the ticks of this step apart.
static int tick_decimals(double step)
{
    // A step of 0.05 gives 1.3, hence 2 decimals; a step of 200 gives a negative number, hence
    // none. The 1e-9 stops a rounding error at an exact power of ten from adding a decimal.
    int decimals = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    return decimals > 0 ? decimals : 0;
}

static long tick_count(const AxisScale *scale)
{
    // Counts intervals, so the ticks run from 0 to this number inclusive. Both ends are multiples
    // of step, and rounding to nearest absorbs the error of the division.
    return std::lround((scale->hi - scale->lo) / scale->step);
}

void print_axes(FILE *out, const AxisScale *x, const AxisScale *y, const char *x_title, const char *y_title)
{
    double left = x->pixel_lo, right = x->pixel_hi, bottom = y->pixel_lo, top = y->pixel_hi;
    std::fprintf(out, "<g stroke=\"#dddddd\" stroke-width=\"0.5\" fill=\"none\">\n");
    // Only the inner ticks get grid lines; the frame drawn below covers both ends.
    for (long n = 1; n < tick_count(x); n++) {
        double px = scale_pixel(x, x->lo + n * x->step);
        std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", px, top, px, bottom);
    }
    for (long n = 1; n < tick_count(y); n++) {
        double py = scale_pixel(y, y->lo + n * y->step);
        std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>\n", left, py, right, py);
    }
    std::fprintf(out, "</g>\n");
    std::fprintf(out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" stroke=\"#333333\"/>\n",
                 left, top, right - left, bottom - top);

    std::fprintf(out, "<g font-family=\"sans-serif\" font-size=\"12\" fill=\"#333333\">\n");
    int x_decimals = tick_decimals(x->step), y_decimals = tick_decimals(y->step);
    for (long n = 0; n <= tick_count(x); n++) {
        // Multiplying from lo for each tick keeps rounding errors from adding up along the axis.
        double value = x->lo + n * x->step, px = scale_pixel(x, value);
        std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#333333\"/>\n", px, bottom,
                     px, bottom + 5);
        std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%.*f</text>\n", px, bottom + 19,
                     x_decimals, value);
    }
    for (long n = 0; n <= tick_count(y); n++) {
        double value = y->lo + n * y->step, py = scale_pixel(y, value);
        std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#333333\"/>\n", left - 5,
                     py, left, py);
        std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%.*f</text>\n", left - 8, py + 4,
                     y_decimals, value);
    }
    std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"14\">%s</text>\n",
                 (left + right) / 2, bottom + 42, x_title);
    std::fprintf(out,
                 "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"14\" "
                 "transform=\"rotate(-90 %.1f %.1f)\">%s</text>\n",
                 left - 62, (top + bottom) / 2, left - 62, (top + bottom) / 2, y_title);
    std::fprintf(out, "</g>\n");
}

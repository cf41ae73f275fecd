// The grid fit. A time a after the first fits grid point j for the steps
// a / (j + tolerance) to a / (j - tolerance); the steps that fit every time
// are the intersection of these ranges, and j is the nearest grid point by
// the middle of the range so far. The range narrows as 1 / j, so a gap of
// many steps is placed as surely as the next step.
#include "sdiftracks/grid_fit.h"

#include <algorithm>
#include <cmath>

// Times held back to take the first step from: their median step.
static const size_t OPENING_TIMES = 1024;

// Grid points beyond this are not placed: no grid of them is written.
static const double FARTHEST_POINT = 1e12;

static void fit_time(GridFit *fit, double time)
{
    if (fit->broken)
        return;
    if (fit->times == 0) {
        fit->t0 = time;
        fit->last_time = time;
        fit->times = 1;
        return;
    }
    const double a = time - fit->t0;
    // The second time is placed by the first step, every later one by the
    // middle of the steps that fit so far.
    const double step = fit->times == 1 ? fit->first_step : 0.5 * (fit->least + fit->most);
    const double place = a / step;
    if (!(time > fit->last_time) || !(place < FARTHEST_POINT)) {
        fit->broken = true;
        return;
    }
    const int64_t j = std::max<int64_t>(1, static_cast<int64_t>(std::llround(place)));
    if (j <= fit->last_j) {
        fit->broken = true;
        return;
    }
    const double jd = static_cast<double>(j);
    const double least = a / (jd + GRID_TOLERANCE), most = a / (jd - GRID_TOLERANCE);
    fit->least = fit->times == 1 ? least : std::max(fit->least, least);
    fit->most = fit->times == 1 ? most : std::min(fit->most, most);
    if (!(fit->least <= fit->most)) {
        fit->broken = true;
        return;
    }
    fit->last_j = j;
    fit->last_time = time;
    fit->times++;
}

// The median step of the opening times is the first step.
static void start_fit(GridFit *fit)
{
    fit->started = true;
    std::vector<double> steps;
    for (size_t i = 1; i < fit->opening.size(); i++) {
        const double step = fit->opening[i] - fit->opening[i - 1];
        if (!(step > 0.0) || !std::isfinite(step)) {
            fit->broken = true;
            break;
        }
        steps.push_back(step);
    }
    if (!fit->broken && !steps.empty()) {
        std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2), steps.end());
        fit->first_step = steps[steps.size() / 2];
        for (double t : fit->opening)
            fit_time(fit, t);
    }
    fit->opening.clear();
    fit->opening.shrink_to_fit();
}

void add_grid_time(GridFit *fit, double time)
{
    if (!std::isfinite(time))
        fit->broken = true;
    if (fit->broken)
        return;
    if (fit->started) {
        fit_time(fit, time);
        return;
    }
    fit->opening.push_back(time);
    if (fit->opening.size() == OPENING_TIMES)
        start_fit(fit);
}

void finish_grid_fit(GridFit *fit)
{
    if (!fit->started && !fit->broken)
        start_fit(fit);
}

bool grid_found(const GridFit *fit)
{
    return fit->started && !fit->broken && fit->times >= 2;
}

double grid_step(const GridFit *fit)
{
    const double chord = (fit->last_time - fit->t0) / static_cast<double>(fit->last_j);
    return chord >= fit->least && chord <= fit->most ? chord : 0.5 * (fit->least + fit->most);
}

int64_t grid_point(const GridFit *fit, double step, double time)
{
    return static_cast<int64_t>(std::llround((time - fit->t0) / step));
}

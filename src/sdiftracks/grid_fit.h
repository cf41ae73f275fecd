// Whether the times of a stream's track frames lie on a regular grid
// t0 + j x step with points missing: each time within 1 % of the step of a
// grid point, j rising. Times are taken one at a time in bounded memory: the
// first few give a first step, then each time narrows the range of steps
// that fit every time so far.
#ifndef TRACKWELD_SDIFTRACKS_GRID_FIT_H
#define TRACKWELD_SDIFTRACKS_GRID_FIT_H

#include <cstdint>
#include <vector>

// How far a time may stand from its grid point, as a share of the step.
const double GRID_TOLERANCE = 0.01;

struct GridFit {
    std::vector<double> opening;   // the first times, until a first step is taken from them
    bool started = false;
    bool broken = false;           // some time fits no grid with the times before it
    double t0 = 0.0;               // the first time, grid point 0
    double first_step = 0.0;       // the median step of the opening times
    double least = 0.0, most = 0.0;   // the steps that fit every time so far
    double last_time = 0.0;
    int64_t last_j = 0;            // grid point of the latest time
    int64_t times = 0;
};

void add_grid_time(GridFit *fit, double time);

// Takes the times still held back; call once after the last time.
void finish_grid_fit(GridFit *fit);

// After finish_grid_fit: true when every time lies on one grid (two times
// at least).
bool grid_found(const GridFit *fit);

// The step of that grid: the first time to the last over their grid
// distance, or the middle of the steps that fit when that falls outside.
double grid_step(const GridFit *fit);

// The grid point of a time on the found grid.
int64_t grid_point(const GridFit *fit, double step, double time);

#endif

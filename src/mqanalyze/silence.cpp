// The search for a run of quiet samples about a frame's centre.
#include "mqanalyze/silence.h"

#include <cmath>

bool meets_silence(const double *centre, long reach, long run, double floor)
{
    long quiet = 0;
    for (long t = -reach; t <= reach; t++) {
        quiet = std::abs(centre[t]) < floor ? quiet + 1 : 0;
        if (quiet >= run)
            return true;
    }
    return false;
}

// Searches over positions whose frequencies ascend, for the first at which a
// test that holds on a prefix of them fails: a bisection, and the gallops
// that find the range to bisect, from a start or from a hint on either side.
#ifndef TRACKWELD_LINKING_ASCENDING_SEARCH_H
#define TRACKWELD_LINKING_ASCENDING_SEARCH_H

#include <cstdint>

// The first position in [lo, hi) at which holds(f) fails, or hi, given
// that it holds before lo and fails at hi (or hi is the end).
template <typename Test>
inline int32_t first_failing_between(const float *f, int32_t lo, int32_t hi, Test holds)
{
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (holds(f[mid]))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The first position in [from, end) at which holds(f) fails, or end:
// galloping up from from, then bisecting.
template <typename Test>
inline int32_t first_failing_after(const float *f, int32_t from, int32_t end, Test holds)
{
    int32_t lo = from;   // holds on [from, lo)
    int32_t hi = end;    // fails at hi, or hi is the end
    for (int32_t step = 1;; step *= 2) {
        int32_t probe = lo + step - 1;
        if (probe >= end)
            break;
        if (!holds(f[probe])) {
            hi = probe;
            break;
        }
        lo = probe + 1;
    }
    return first_failing_between(f, lo, hi, holds);
}

// The first position in [from, end) at which holds(f) fails, or end:
// galloping from hint up or down, then bisecting.
template <typename Test>
inline int32_t first_failing_near(const float *f, int32_t from, int32_t end, int32_t hint, Test holds)
{
    int32_t lo = from;   // holds before lo
    int32_t hi = end;    // fails at hi, or hi is the end
    int32_t step = 1;
    if (hint < from)
        hint = from;
    if (hint > end)
        hint = end;
    if (hint < end && holds(f[hint])) {
        lo = hint + 1;
        while (hint + step < end) {
            if (!holds(f[hint + step])) {
                hi = hint + step;
                break;
            }
            lo = hint + step + 1;
            step *= 2;
        }
    } else {
        hi = hint;
        while (hint - step >= from) {
            if (holds(f[hint - step])) {
                lo = hint - step + 1;
                break;
            }
            hi = hint - step;
            step *= 2;
        }
    }
    return first_failing_between(f, lo, hi, holds);
}

#endif

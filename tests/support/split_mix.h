// A small seeded generator (SplitMix64) shared by the tests and the
// benchmark's file generator, so that a seed gives the same numbers
// everywhere.
#ifndef TRACKWELD_TESTS_SPLIT_MIX_H
#define TRACKWELD_TESTS_SPLIT_MIX_H

#include <cstdint>

struct Random {
    uint64_t state;
};

inline uint64_t next_bits(Random *r)
{
    uint64_t z = (r->state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Uniform in [lo, hi).
inline double uniform(Random *r, double lo, double hi)
{
    return lo + (hi - lo) * static_cast<double>(next_bits(r) >> 11) * (1.0 / 9007199254740992.0);
}

// Uniform in [0, n), n above 0.
inline uint64_t below(Random *r, uint64_t n)
{
    return next_bits(r) % n;
}

#endif

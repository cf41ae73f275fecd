// The resampler. A grid frame is final once every breakpoint that could
// still come lies after it: no partial can begin before the greatest frame
// time less the lag, and an open partial can only grow after its latest
// breakpoint.
#include "sdiftracks/resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__) && !defined(TRACKWELD_NO_CLONES)
#include <immintrin.h>
#define GRID_ROWS_AVX_BUILT 1
#else
#define GRID_ROWS_AVX_BUILT 0
#endif

#include "phase/angles.h"
#include "phase/cubic_phase.h"

// std::remainder(x, 1.0), the same to the bit: x less the nearest whole
// number, ties to even, which is exact, its sign that of x where it is 0.
// Below 2^52, adding 2^52 rounds a magnitude to the nearest whole number,
// ties to even, as the sum has no bits below the units.
static double remainder_of_one(double x)
{
    const double two_52 = 4503599627370496.0;
    const double magnitude = std::fabs(x);
    if (!(magnitude < two_52))   // whole already, or not finite
        return std::remainder(x, 1.0);
    const double whole = (magnitude + two_52) - two_52;
    const double r = x - std::copysign(whole, x);
    return r == 0.0 ? std::copysign(0.0, x) : r;
}

// interpolate_breakpoints, inline where the grid's rows are worked out.
static inline Breakpoint value_between(const Breakpoint &a, const Breakpoint &b, double t)
{
    const double T = b.time - a.time;
    const double tau = t - a.time;
    const double x = tau / T;
    Breakpoint v;
    v.time = t;
    v.freq = a.freq + (b.freq - a.freq) * x;
    v.amp = a.amp + (b.amp - a.amp) * x;
    CubicPhase c = smoothest_cubic_phase(a.phase / TWO_PI, a.freq, b.phase / TWO_PI, b.freq, T);
    double cycles = ((c.p3 * tau + c.p2) * tau + c.p1) * tau + c.p0;
    v.phase = TWO_PI * remainder_of_one(cycles);   // into [-pi, pi]
    return v;
}

Breakpoint interpolate_breakpoints(const Breakpoint &a, const Breakpoint &b, double t)
{
    return value_between(a, b, t);
}

#if defined(__SSE2__)
// value_between for two rows at once, in the two lanes of the processor's
// double registers: the same operations in the same order, smoothest_cubic_phase's
// among them, so that each lane's value is the scalar one to the bit. The
// divisions, which bound the work, go two at a time.
static const __m128d TWO_52 = _mm_set1_pd(4503599627370496.0);
static const __m128d SIGN_BIT = _mm_set1_pd(-0.0);

// x rounded to a whole number, ties to even, as std::nearbyint rounds it:
// below 2^52 by the sum with 2^52, its sign kept; at or above 2^52, and
// where it is not a number, x itself.
static inline __m128d nearbyint_two(__m128d x)
{
    const __m128d sign = _mm_and_pd(x, SIGN_BIT), magnitude = _mm_andnot_pd(SIGN_BIT, x);
    const __m128d whole = _mm_or_pd(_mm_sub_pd(_mm_add_pd(magnitude, TWO_52), TWO_52), sign);
    const __m128d small = _mm_cmplt_pd(magnitude, TWO_52);
    return _mm_or_pd(_mm_and_pd(small, whole), _mm_andnot_pd(small, x));
}

// Gives 0 when a lane lies at or beyond 2^52 or is not a number, which the
// caller works out by the scalar clone.
static inline int remainder_of_one_two(__m128d x, __m128d *r)
{
    const __m128d sign = _mm_and_pd(x, SIGN_BIT), magnitude = _mm_andnot_pd(SIGN_BIT, x);
    if (_mm_movemask_pd(_mm_cmplt_pd(magnitude, TWO_52)) != 3)
        return 0;
    const __m128d whole = _mm_sub_pd(_mm_add_pd(magnitude, TWO_52), TWO_52);
    const __m128d rest = _mm_sub_pd(x, _mm_or_pd(whole, sign));
    const __m128d zero = _mm_cmpeq_pd(rest, _mm_setzero_pd());
    *r = _mm_or_pd(_mm_andnot_pd(zero, rest), _mm_and_pd(zero, sign));
    return 1;
}

// The values at t of two rows, each between its breakpoints a and b.
static inline void values_between_two(const Breakpoint &a0, const Breakpoint &b0, const Breakpoint &a1,
                                      const Breakpoint &b1, double t, Breakpoint *v0, Breakpoint *v1)
{
    const __m128d a_time = _mm_set_pd(a1.time, a0.time), b_time = _mm_set_pd(b1.time, b0.time);
    const __m128d a_freq = _mm_set_pd(a1.freq, a0.freq), b_freq = _mm_set_pd(b1.freq, b0.freq);
    const __m128d a_amp = _mm_set_pd(a1.amp, a0.amp), b_amp = _mm_set_pd(b1.amp, b0.amp);
    const __m128d two_pi = _mm_set1_pd(TWO_PI);
    const __m128d a_cycles = _mm_div_pd(_mm_set_pd(a1.phase, a0.phase), two_pi);
    const __m128d b_cycles = _mm_div_pd(_mm_set_pd(b1.phase, b0.phase), two_pi);
    const __m128d T = _mm_sub_pd(b_time, a_time);
    const __m128d tau = _mm_sub_pd(_mm_set1_pd(t), a_time);
    const __m128d x = _mm_div_pd(tau, T);
    const __m128d freq = _mm_add_pd(a_freq, _mm_mul_pd(_mm_sub_pd(b_freq, a_freq), x));
    const __m128d amp = _mm_add_pd(a_amp, _mm_mul_pd(_mm_sub_pd(b_amp, a_amp), x));
    // smoothest_cubic_phase(a_cycles, a_freq, b_cycles, b_freq, T)
    const __m128d a_freq_T = _mm_mul_pd(a_freq, T);
    const __m128d df = _mm_sub_pd(b_freq, a_freq);
    const __m128d M = nearbyint_two(_mm_add_pd(_mm_sub_pd(_mm_add_pd(a_cycles, a_freq_T), b_cycles),
                                               _mm_div_pd(_mm_mul_pd(df, T), _mm_set1_pd(2.0))));
    const __m128d d = _mm_sub_pd(_mm_sub_pd(_mm_add_pd(b_cycles, M), a_cycles), a_freq_T);
    const __m128d TT = _mm_mul_pd(T, T);
    const __m128d p2 = _mm_sub_pd(_mm_div_pd(_mm_mul_pd(_mm_set1_pd(3.0), d), TT), _mm_div_pd(df, T));
    const __m128d p3 = _mm_add_pd(_mm_div_pd(_mm_mul_pd(_mm_set1_pd(-2.0), d), _mm_mul_pd(TT, T)), _mm_div_pd(df, TT));
    const __m128d cycles =
        _mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_add_pd(_mm_mul_pd(p3, tau), p2), tau), a_freq), tau), a_cycles);
    double f[2], m[2], c[2];
    _mm_storeu_pd(f, freq);
    _mm_storeu_pd(m, amp);
    __m128d rest;
    if (remainder_of_one_two(cycles, &rest)) {
        _mm_storeu_pd(c, _mm_mul_pd(two_pi, rest));
    } else {
        _mm_storeu_pd(c, cycles);
        c[0] = TWO_PI * remainder_of_one(c[0]);
        c[1] = TWO_PI * remainder_of_one(c[1]);
    }
    *v0 = {t, f[0], m[0], c[0]};
    *v1 = {t, f[1], m[1], c[1]};
}
#endif

#if GRID_ROWS_AVX_BUILT
// value_between for four rows at once, in the four lanes of AVX's double
// registers, as values_between_two does for two: the same operations in the
// same order (no fused multiply-adds, which would round once where the
// others round twice). Each breakpoint's four fields load as one register;
// four of them, transposed, give a register of each field.
__attribute__((target("avx"))) static inline void transpose_breakpoints(const Breakpoint *const *b, __m256d *time,
                                                                        __m256d *freq, __m256d *amp, __m256d *phase)
{
    const __m256d r0 = _mm256_loadu_pd(&b[0]->time), r1 = _mm256_loadu_pd(&b[1]->time);
    const __m256d r2 = _mm256_loadu_pd(&b[2]->time), r3 = _mm256_loadu_pd(&b[3]->time);
    const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
    const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
    *time = _mm256_permute2f128_pd(t0, t2, 0x20);
    *freq = _mm256_permute2f128_pd(t1, t3, 0x20);
    *amp = _mm256_permute2f128_pd(t0, t2, 0x31);
    *phase = _mm256_permute2f128_pd(t1, t3, 0x31);
}

// The values at t of four rows, row i between *a[i] and *b[i].
__attribute__((target("avx"))) static void values_between_four(const Breakpoint *const *a, const Breakpoint *const *b,
                                                               double t, Breakpoint *v)
{
    static_assert(sizeof(Breakpoint) == 4 * sizeof(double), "a breakpoint is four doubles");
    __m256d a_time, a_freq, a_amp, a_phase, b_time, b_freq, b_amp, b_phase;
    transpose_breakpoints(a, &a_time, &a_freq, &a_amp, &a_phase);
    transpose_breakpoints(b, &b_time, &b_freq, &b_amp, &b_phase);
    const __m256d two_pi = _mm256_set1_pd(TWO_PI);
    const __m256d a_cycles = _mm256_div_pd(a_phase, two_pi);
    const __m256d b_cycles = _mm256_div_pd(b_phase, two_pi);
    const __m256d T = _mm256_sub_pd(b_time, a_time);
    const __m256d tau = _mm256_sub_pd(_mm256_set1_pd(t), a_time);
    const __m256d x = _mm256_div_pd(tau, T);
    const __m256d freq = _mm256_add_pd(a_freq, _mm256_mul_pd(_mm256_sub_pd(b_freq, a_freq), x));
    const __m256d amp = _mm256_add_pd(a_amp, _mm256_mul_pd(_mm256_sub_pd(b_amp, a_amp), x));
    // smoothest_cubic_phase(a_cycles, a_freq, b_cycles, b_freq, T); the
    // rounding of M to the nearest whole number, ties to even, as
    // std::nearbyint rounds.
    const __m256d a_freq_T = _mm256_mul_pd(a_freq, T);
    const __m256d df = _mm256_sub_pd(b_freq, a_freq);
    const __m256d M = _mm256_round_pd(_mm256_add_pd(_mm256_sub_pd(_mm256_add_pd(a_cycles, a_freq_T), b_cycles),
                                                    _mm256_div_pd(_mm256_mul_pd(df, T), _mm256_set1_pd(2.0))),
                                      _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d d = _mm256_sub_pd(_mm256_sub_pd(_mm256_add_pd(b_cycles, M), a_cycles), a_freq_T);
    const __m256d TT = _mm256_mul_pd(T, T);
    const __m256d p2 = _mm256_sub_pd(_mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(3.0), d), TT), _mm256_div_pd(df, T));
    const __m256d p3 = _mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(-2.0), d), _mm256_mul_pd(TT, T)),
                                     _mm256_div_pd(df, TT));
    const __m256d cycles = _mm256_add_pd(
        _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(p3, tau), p2), tau), a_freq), tau),
        a_cycles);
    // remainder_of_one, the lanes below 2^52 in magnitude: the cycles less
    // their nearest whole number, a 0 taking the cycles' sign.
    const __m256d sign_bit = _mm256_set1_pd(-0.0);
    const __m256d magnitude = _mm256_andnot_pd(sign_bit, cycles);
    double f[4], m[4], c[4];
    _mm256_storeu_pd(f, freq);
    _mm256_storeu_pd(m, amp);
    if (_mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(4503599627370496.0), _CMP_LT_OQ)) == 15) {
        const __m256d rest =
            _mm256_sub_pd(cycles, _mm256_round_pd(cycles, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
        const __m256d zero = _mm256_cmp_pd(rest, _mm256_setzero_pd(), _CMP_EQ_OQ);
        const __m256d signed_rest =
            _mm256_or_pd(_mm256_andnot_pd(zero, rest), _mm256_and_pd(zero, _mm256_and_pd(cycles, sign_bit)));
        _mm256_storeu_pd(c, _mm256_mul_pd(two_pi, signed_rest));
    } else {
        _mm256_storeu_pd(c, cycles);
        for (double &lane : c)
            lane = TWO_PI * remainder_of_one(lane);
    }
    for (int i = 0; i < 4; i++)
        v[i] = {t, f[i], m[i], c[i]};
}
#endif

bool grid_rows_clone_runs(GridRowsClone clone)
{
    switch (clone) {
    case GRID_ROWS_SCALAR:
        return true;
    case GRID_ROWS_SSE2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case GRID_ROWS_AVX:
#if GRID_ROWS_AVX_BUILT
        return __builtin_cpu_supports("avx");
#else
        return false;
#endif
    }
    return false;
}

GridRowsClone best_grid_rows_clone()
{
    if (grid_rows_clone_runs(GRID_ROWS_AVX))
        return GRID_ROWS_AVX;
    return grid_rows_clone_runs(GRID_ROWS_SSE2) ? GRID_ROWS_SSE2 : GRID_ROWS_SCALAR;
}

// A row's value: between its breakpoints, or its breakpoint's own.
static inline Breakpoint source_value(const GridRowSource &source, double t)
{
    return source.to != nullptr ? value_between(*source.from, *source.to, t) : *source.from;
}

void grid_row_values(const GridRowSource *sources, size_t n, double t, GridRowsClone clone, Breakpoint *values)
{
    size_t j = 0;
#if GRID_ROWS_AVX_BUILT
    if (clone == GRID_ROWS_AVX) {
        for (; j + 3 < n; j += 4) {
            const GridRowSource *s = sources + j;
            if (s[0].to != nullptr && s[1].to != nullptr && s[2].to != nullptr && s[3].to != nullptr) {
                const Breakpoint *from[4] = {s[0].from, s[1].from, s[2].from, s[3].from};
                const Breakpoint *to[4] = {s[0].to, s[1].to, s[2].to, s[3].to};
                values_between_four(from, to, t, values + j);
            } else {
                for (size_t i = 0; i < 4; i++)
                    values[j + i] = source_value(s[i], t);
            }
        }
    }
#endif
#if defined(__SSE2__)
    if (clone != GRID_ROWS_SCALAR) {
        for (; j + 1 < n; j += 2) {
            const GridRowSource &one = sources[j], &two = sources[j + 1];
            if (one.to != nullptr && two.to != nullptr) {
                values_between_two(*one.from, *one.to, *two.from, *two.to, t, &values[j], &values[j + 1]);
            } else {
                values[j] = source_value(one, t);
                values[j + 1] = source_value(two, t);
            }
        }
    }
#endif
    for (; j < n; j++)
        values[j] = source_value(sources[j], t);
}

void start_resampler(Resampler *r, double hop, int64_t last_k, bool breakpoint_based, double lag, double close_after)
{
    *r = Resampler();
    r->clone = best_grid_rows_clone();
    r->hop = hop;
    r->last_k = last_k;
    r->breakpoint_based = breakpoint_based;
    r->lag = lag;
    r->close_after = close_after;
}

double grid_time(const Resampler *r, int64_t k)
{
    return static_cast<double>(k) * r->hop;
}

static bool usable(const TrackRow &row)
{
    return std::isfinite(row.index) && std::isfinite(row.time) && std::isfinite(row.freq) && row.freq > 0.0 &&
        std::isfinite(row.amp) && std::isfinite(row.phase);
}

static void close_partial(Resampler *r, size_t at)
{
    Partial &p = r->partials[at];
    if (!p.open)
        return;
    p.open = false;
    index_table_erase(&r->open_by_index, p.index);
}

static const size_t NOT_OPEN = static_cast<size_t>(-1);

// The position of the open partial of index, or NOT_OPEN. Open partials'
// indices are unique, so that an open partial of the index is the one.
static size_t open_partial_at(Resampler *r, double index)
{
    for (size_t c = r->cursor; c < r->cursor + 2 && c < r->order.size(); c++) {
        const size_t at = r->order[c];
        if (at < r->partials.size() && r->partials[at].open && r->partials[at].index == index) {
            r->cursor = c + 1;
            return at;
        }
    }
    const int64_t *found = index_table_find(&r->open_by_index, index);
    return found != nullptr ? static_cast<size_t>(*found) : NOT_OPEN;
}

void resample_frame(Resampler *r, double frame_time, const std::vector<TrackRow> &rows)
{
    if (std::isfinite(frame_time) && (!r->any_frame || frame_time > r->greatest_frame_time)) {
        r->greatest_frame_time = frame_time;
        r->any_frame = true;
    }
    const int64_t frame = ++r->frames_taken;
    const double written_until = grid_time(r, r->next_k - 1);
    for (const TrackRow &row : rows) {
        if (!usable(row)) {
            r->counts.unusable++;
            continue;
        }
        Breakpoint b = {row.time, row.freq, row.amp, row.phase};
        const size_t at = open_partial_at(r, row.index);
        if (at != NOT_OPEN) {
            r->next_order.push_back(at);
            Partial &p = r->partials[at];
            if (!(b.time > p.latest)) {
                r->counts.out_of_order++;
                continue;
            }
            p.breakpoints.push_back(b);
            p.latest = b.time;
            p.given_in = frame;
            r->counts.breakpoints++;
            continue;
        }
        if (r->next_k > 1 && b.time <= written_until) {
            r->counts.late++;
            continue;
        }
        Partial p;
        p.index = row.index;
        p.breakpoints.push_back(b);
        p.latest = b.time;
        p.first = 0;
        p.given_in = frame;
        p.open = true;
        p.rank = NO_GRID_RANK;
        index_table_put(&r->open_by_index, row.index, static_cast<int64_t>(r->partials.size()));
        r->next_order.push_back(r->partials.size());
        r->partials.push_back(std::move(p));
        r->counts.breakpoints++;
        r->counts.partials++;
    }
    r->order.swap(r->next_order);
    r->next_order.clear();
    r->cursor = 0;
    // The partials that have ended: missing from this frame, or silent for
    // longer than close_after behind the input. Until the next frame, the
    // grid frames are final before the greatest frame time less the lag and
    // before the latest breakpoint of every partial left open.
    double limit = r->greatest_frame_time - r->lag;
    const size_t count = r->partials.size();   // closing keeps the partials in place
    for (size_t i = 0; i < count; i++) {
        Partial &p = r->partials[i];
        if (!p.open)
            continue;
        bool ended = r->breakpoint_based ? p.latest < r->greatest_frame_time - r->lag - r->close_after
                                         : p.given_in != frame;
        if (ended)
            close_partial(r, i);
        else
            limit = std::min(limit, p.latest);
    }
    r->final_limit = r->any_frame ? limit : -INFINITY;
}

// Drops the partials the grid has passed, keeping the order of the others.
static void drop_passed(Resampler *r, double t)
{
    size_t kept = 0;
    for (size_t i = 0; i < r->partials.size(); i++) {
        Partial &p = r->partials[i];
        if (!p.open && p.latest < t)
            continue;
        if (kept != i) {
            r->partials[kept] = std::move(p);
            if (r->partials[kept].open)
                index_table_put(&r->open_by_index, r->partials[kept].index, static_cast<int64_t>(kept));
        }
        kept++;
    }
    r->partials.resize(kept);
    r->order.clear();   // the positions have moved
}

static uint32_t float_bits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Sorts a grid frame's rows (made in the order of the partials) by rising
// frequency, rows of one frequency in the order they came. A partial's
// frequency moves little from one grid frame to the next, so that the rows
// put in the order of the frame before are sorted but for the partials born
// or crossing since: an insertion sort finishes them, unless it takes too
// many moves. Each key holds a row's frequency bits above its place as made:
// the frequencies made are not negative, and such floats order as their bits
// do; every key is unique, so that any sort gives the one order.
static void order_grid_rows(Resampler *r, std::vector<OutRow> *rows)
{
    const size_t n = rows->size();
    const uint64_t NO_KEY = ~UINT64_C(0);   // above every key
    std::vector<uint64_t> &keys = r->row_keys, &new_keys = r->new_row_keys;
    keys.assign(r->ranked, NO_KEY);
    new_keys.clear();
    const OutRow *made = rows->data();
    const GridRowSource *sources = r->sources.data();
    Partial *partials = r->partials.data();
    const size_t ranked = keys.size();
    for (size_t j = 0; j < n; j++) {
        const uint64_t key = static_cast<uint64_t>(float_bits(made[j].freq)) << 32 | j;
        const size_t rank = partials[sources[j].partial].rank;
        if (rank < ranked)
            keys[rank] = key;
        else
            new_keys.push_back(key);
    }
    keys.erase(std::remove(keys.begin(), keys.end(), NO_KEY), keys.end());
    keys.insert(keys.end(), new_keys.begin(), new_keys.end());
    size_t moves = 0;
    const size_t most_moves = 4 * n + 64;
    for (size_t i = 1; i < n && moves <= most_moves; i++) {
        const uint64_t key = keys[i];
        size_t at = i;
        for (; at > 0 && key < keys[at - 1]; at--)
            keys[at] = keys[at - 1];
        keys[at] = key;
        moves += i - at;
    }
    if (moves > most_moves)
        std::sort(keys.begin(), keys.end());
    std::vector<OutRow> &sorted = r->sorted_rows;
    sorted.resize(n);
    for (size_t s = 0; s < n; s++) {
        const size_t j = static_cast<size_t>(keys[s] & 0xffffffff);
        sorted[s] = made[j];
        partials[sources[j].partial].rank = s;
    }
    rows->swap(sorted);
    r->ranked = n;
}

int next_grid_frame(Resampler *r, bool at_end, int64_t *k, std::vector<OutRow> *rows)
{
    if (at_end)
        for (size_t i = 0; i < r->partials.size(); i++)
            close_partial(r, i);
    if (r->next_k > r->last_k)
        return 0;
    const double t = grid_time(r, r->next_k);
    if (!(at_end || t < r->final_limit))
        return 0;
    // The sizes and places of the vectors in locals, which the loop's stores
    // would otherwise make the compiler read again partial by partial.
    const size_t count = r->partials.size();
    Partial *partials = r->partials.data();
    r->sources.resize(count);
    GridRowSource *sources = r->sources.data();
    size_t found = 0;    // rows
    size_t passed = 0;   // closed partials whose last breakpoint lies behind the grid
    const size_t AHEAD = 4;   // partials whose breakpoints are fetched ahead of their turn
    for (size_t i = 0; i < count; i++) {
        if (i + AHEAD < count) {
            const Partial &later = partials[i + AHEAD];
            __builtin_prefetch(later.breakpoints.data() + later.first);
        }
        Partial &p = partials[i];
        std::vector<Breakpoint> &bps = p.breakpoints;
        Breakpoint *held = bps.data();   // shrinking the vector keeps its place
        size_t size = bps.size();
        size_t first = p.first;
        while (size - first >= 2 && held[first + 1].time <= t)
            first++;
        if (first > 0 && (size <= 4 || 2 * first >= size)) {
            const size_t left = size - first;
            for (size_t b = 0; b < left; b++)
                held[b] = held[b + first];
            bps.resize(left);
            size = left;
            first = 0;
        }
        p.first = first;
        if (held[first].time > t) {
            p.rank = NO_GRID_RANK;
            continue;
        }
        const Breakpoint *to = nullptr;
        if (size - first >= 2)
            to = &held[first + 1];
        else if (!(held[first].time == t)) {
            p.rank = NO_GRID_RANK;
            passed++;
            continue;
        }
        GridRowSource &source = sources[found++];
        source.partial = i;
        source.from = &held[first];
        source.to = to;
    }
    r->sources.resize(found);
    // The rows worked out apart from the search, so that the work of one
    // overlaps the next's.
    const size_t n = r->sources.size();
    r->values.resize(n);
    grid_row_values(r->sources.data(), n, t, r->clone, r->values.data());
    rows->resize(n);
    OutRow *out = rows->data();
    const Breakpoint *values = r->values.data();
    for (size_t j = 0; j < n; j++)
        out[j] = {static_cast<float>(partials[sources[j].partial].index), static_cast<float>(values[j].freq),
                  static_cast<float>(values[j].amp), static_cast<float>(values[j].phase)};
    order_grid_rows(r, rows);
    // Dropping moves the partials after the ones dropped: it waits until
    // the partials passed are an eighth of those open.
    if (8 * passed > r->open_by_index.count + 8 || r->partials.size() > 2 * r->open_by_index.count + 64)
        drop_passed(r, t);
    *k = r->next_k++;
    return 1;
}

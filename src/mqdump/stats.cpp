// Gathering and printing the --stats summary. A track's length is the number
// of records it spans, its zero-amplitude first and last peaks included.
#include "mqdump/stats.h"

#include <cmath>
#include <cstddef>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mqdump/number_text.h"
#include "mqdump/tracks.h"
#include "mqfit/record_links.h"

// The running extremes of the summary, one set of them a lane.
struct PeakExtremes {
    float min_freq, max_freq, max_amp;
};

// Moves e to take in one peak's values. Values that are not finite take no
// part: as NaN they compare false, and an extreme moves only for a value
// strictly beyond it, so of equal values (0 and -0) the first one stays.
static inline void take_peak(PeakExtremes *e, const MqPeak &p)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float freq = std::isfinite(p.freq) ? p.freq : nan;
    e->min_freq = freq < e->min_freq ? freq : e->min_freq;
    e->max_freq = freq > e->max_freq ? freq : e->max_freq;
    float amp = std::isfinite(p.amp) ? p.amp : nan;
    e->max_amp = amp > e->max_amp ? amp : e->max_amp;
}

// The extremes of a record's peaks taken four at a time, peak i in lane
// i % 4 of a vector, then the lanes' extremes in lane order. Each lane
// moves as take_peak does: minps and maxps give their second operand
// unless the first is strictly beyond it, and a value that is not finite
// is made NaN first. Equal values are the same value but for 0 and -0, so
// this gives the extremes of taking the peaks in order, unless one of them
// is a zero: then false, and the caller takes the record in order. The
// zero amplitudes, of either sign, are counted on the way.
static bool take_record_in_lanes(PeakExtremes *e, long *zero_peaks, const MqPeak *peaks, size_t n)
{
#if defined(__SSE2__)
    static_assert(sizeof(MqPeak) == 16 && offsetof(MqPeak, amp) == 0 && offsetof(MqPeak, freq) == 4,
                  "a peak is four floats' room, amplitude then frequency");
    const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 nan = _mm_set1_ps(std::numeric_limits<float>::quiet_NaN());
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 min_freq = _mm_set1_ps(e->min_freq), max_freq = _mm_set1_ps(e->max_freq);
    __m128 max_amp = _mm_set1_ps(e->max_amp);
    __m128i zeros = _mm_setzero_si128();   // less one in a lane for each zero amplitude
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const float *at = reinterpret_cast<const float *>(peaks + i);
        // amp0 amp1 freq0 freq1 and amp2 amp3 freq2 freq3.
        const __m128 low = _mm_unpacklo_ps(_mm_loadu_ps(at), _mm_loadu_ps(at + 4));
        const __m128 high = _mm_unpacklo_ps(_mm_loadu_ps(at + 8), _mm_loadu_ps(at + 12));
        __m128 amp = _mm_movelh_ps(low, high), freq = _mm_movehl_ps(high, low);
        zeros = _mm_add_epi32(zeros, _mm_castps_si128(_mm_cmpeq_ps(amp, _mm_setzero_ps())));
        const __m128 amp_finite = _mm_cmplt_ps(_mm_and_ps(amp, magnitude), inf);
        const __m128 freq_finite = _mm_cmplt_ps(_mm_and_ps(freq, magnitude), inf);
        amp = _mm_or_ps(_mm_and_ps(amp_finite, amp), _mm_andnot_ps(amp_finite, nan));
        freq = _mm_or_ps(_mm_and_ps(freq_finite, freq), _mm_andnot_ps(freq_finite, nan));
        min_freq = _mm_min_ps(freq, min_freq);
        max_freq = _mm_max_ps(freq, max_freq);
        max_amp = _mm_max_ps(amp, max_amp);
    }
    alignas(16) int32_t zero_lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(zero_lanes), zeros);
    long zero_count = -(static_cast<long>(zero_lanes[0]) + zero_lanes[1] + zero_lanes[2] + zero_lanes[3]);
    float mins[4], maxs[4], amps[4];
    _mm_storeu_ps(mins, min_freq);
    _mm_storeu_ps(maxs, max_freq);
    _mm_storeu_ps(amps, max_amp);
    PeakExtremes all = {mins[0], maxs[0], amps[0]};
    for (size_t l = 1; l < 4; l++) {
        all.min_freq = mins[l] < all.min_freq ? mins[l] : all.min_freq;
        all.max_freq = maxs[l] > all.max_freq ? maxs[l] : all.max_freq;
        all.max_amp = amps[l] > all.max_amp ? amps[l] : all.max_amp;
    }
    for (; i < n; i++) {
        zero_count += peaks[i].amp == 0.0f;
        take_peak(&all, peaks[i]);
    }
    if (all.min_freq == 0.0f || all.max_freq == 0.0f || all.max_amp == 0.0f)
        return false;
    *e = all;
    *zero_peaks = zero_count;
    return true;
#else
    (void)e;
    (void)zero_peaks;
    (void)peaks;
    (void)n;
    return false;
#endif
}

// The peaks' share of the summary, gathered in locals so that the loop
// keeps them in registers.
static void add_peaks(const MqRecord &record, MqStats *stats)
{
    const float inf = std::numeric_limits<float>::infinity();
    PeakExtremes e;
    e.min_freq = stats->have_freq ? stats->min_freq : inf;
    e.max_freq = stats->have_freq ? stats->max_freq : -inf;
    e.max_amp = stats->have_amp ? stats->max_amp : -inf;
    long zero_peaks = 0;
    if (!take_record_in_lanes(&e, &zero_peaks, record.data(), record.size())) {
        for (const MqPeak &p : record) {
            zero_peaks += p.amp == 0.0f;
            take_peak(&e, p);
        }
    }
    stats->peaks += static_cast<long>(record.size());
    stats->zero_peaks += zero_peaks;
    if (e.min_freq != inf) {   // a finite value is always inside the infinities
        stats->have_freq = true;
        stats->min_freq = e.min_freq;
        stats->max_freq = e.max_freq;
    }
    if (e.max_amp != -inf) {
        stats->have_amp = true;
        stats->max_amp = e.max_amp;
    }
}

void gather_stats(RecordWalk *walk, MqStats *stats)
{
    TrackNumbers tracks;
    PhaseFit fit;
    const double period = header_float(&walk->reader.header, HV_FRAME_PERIOD);
    start_phase_fit(&fit, period > 0 && std::isfinite(period) ? period : 0.0);
    while (walk_record(walk)) {
        stats->records++;
        number_record(&tracks, walk);
        if (walk->has_next)
            fit_record_links(&fit, walk->current, walk->next);
        add_peaks(walk->current, stats);
    }
    stats->tracks = tracks.count;
    stats->shortest = tracks.shortest;
    stats->longest = tracks.longest;
    stats->duration = header_float(&walk->reader.header, HV_DURATION);
    stats->phase_links = static_cast<long>(fit.links);
    stats->phase_mismatch = fit.links > 0 ? median_mismatch(&fit) : 0.0;
}

double mean_track_length(const MqStats *stats)
{
    return static_cast<double>(stats->peaks) / static_cast<double>(stats->tracks);
}

void print_stats(FILE *out, const MqStats *stats)
{
    char a[NUMBER_TEXT_SIZE], b[NUMBER_TEXT_SIZE];
    std::fprintf(out, "records        %ld\n", stats->records);
    std::fprintf(out, "peaks          %ld (%ld of zero amplitude)\n", stats->peaks, stats->zero_peaks);
    std::fprintf(out, "tracks         %ld\n", stats->tracks);
    if (stats->tracks == 0)
        std::fprintf(out, "track length   none\n");
    else
        std::fprintf(out, "track length   %ld shortest, %.2f mean, %ld longest (frames)\n", stats->shortest,
                     mean_track_length(stats), stats->longest);
    if (stats->have_freq)
        std::fprintf(out, "frequency      %s to %s Hz\n", float_text(stats->min_freq, a), float_text(stats->max_freq, b));
    else
        std::fprintf(out, "frequency      none\n");
    if (stats->have_amp)
        std::fprintf(out, "largest peak   %s (one peak's amplitude, not the header's maxamp)\n",
                     float_text(stats->max_amp, a));
    else
        std::fprintf(out, "largest peak   none\n");
    std::fprintf(out, "duration       %s s\n", float_text(stats->duration, a));
    if (stats->phase_links == 0)
        std::fprintf(out, "phase fit      no links between sounding peaks\n");
    else
        std::fprintf(out, "phase fit      median mismatch %.3f rad over %ld links (mqsynth's default: %s)\n",
                     stats->phase_mismatch, stats->phase_links,
                     stats->phase_mismatch < PHASES_FIT_BELOW ? "--phase" : "--no-phase");
}

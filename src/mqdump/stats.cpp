// Gathering and printing the --stats summary. A track's length is the number
// of records it spans, its zero-amplitude first and last peaks included.
#include "mqdump/stats.h"

#include <cmath>
#include <limits>

#include "mqdump/number_text.h"
#include "mqdump/tracks.h"
#include "mqfile/phase_fit.h"

// The peaks' share of the summary, gathered in locals so that the loop
// keeps them in registers. Values that are not finite take no part: as NaN
// they compare false, and an extreme moves only for a value strictly
// beyond it, so of equal values (0 and -0) the first one stays.
static void add_peaks(const MqRecord &record, MqStats *stats)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    long zero_peaks = 0;
    float min_freq = stats->have_freq ? stats->min_freq : inf;
    float max_freq = stats->have_freq ? stats->max_freq : -inf;
    float max_amp = stats->have_amp ? stats->max_amp : -inf;
    for (const MqPeak &p : record) {
        zero_peaks += p.amp == 0.0f;
        float freq = std::isfinite(p.freq) ? p.freq : nan;
        min_freq = freq < min_freq ? freq : min_freq;
        max_freq = freq > max_freq ? freq : max_freq;
        float amp = std::isfinite(p.amp) ? p.amp : nan;
        max_amp = amp > max_amp ? amp : max_amp;
    }
    stats->peaks += static_cast<long>(record.size());
    stats->zero_peaks += zero_peaks;
    if (min_freq != inf) {   // a finite value is always inside the infinities
        stats->have_freq = true;
        stats->min_freq = min_freq;
        stats->max_freq = max_freq;
    }
    if (max_amp != -inf) {
        stats->have_amp = true;
        stats->max_amp = max_amp;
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

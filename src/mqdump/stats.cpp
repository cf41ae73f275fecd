// Gathering and printing the --stats summary. A track's length is the number
// of records it spans, its zero-amplitude first and last peaks included.
#include "mqdump/stats.h"

#include <cmath>

#include "mqdump/number_text.h"
#include "mqdump/tracks.h"
#include "mqfile/phase_fit.h"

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
        for (const MqPeak &p : walk->current) {
            stats->peaks++;
            if (p.amp == 0.0f)
                stats->zero_peaks++;
            if (std::isfinite(p.freq)) {
                stats->min_freq = stats->have_freq && stats->min_freq <= p.freq ? stats->min_freq : p.freq;
                stats->max_freq = stats->have_freq && stats->max_freq >= p.freq ? stats->max_freq : p.freq;
                stats->have_freq = true;
            }
            if (std::isfinite(p.amp)) {
                stats->max_amp = stats->have_amp && stats->max_amp >= p.amp ? stats->max_amp : p.amp;
                stats->have_amp = true;
            }
        }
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
        std::fprintf(out, "largest amp    %s\n", float_text(stats->max_amp, a));
    else
        std::fprintf(out, "largest amp    none\n");
    std::fprintf(out, "duration       %s s\n", float_text(stats->duration, a));
    if (stats->phase_links == 0)
        std::fprintf(out, "phase fit      no links between sounding peaks\n");
    else
        std::fprintf(out, "phase fit      median mismatch %.3f rad over %ld links (mqsynth's default: %s)\n",
                     stats->phase_mismatch, stats->phase_links,
                     stats->phase_mismatch < PHASES_FIT_BELOW ? "--phase" : "--no-phase");
}

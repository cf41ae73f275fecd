// Gathering and printing the --stats summary. A track's length is the number
// of records it spans, its zero-amplitude first and last peaks included.
#include "mqdump/stats.h"

#include <cmath>

#include "mqdump/number_text.h"
#include "mqdump/tracks.h"

void print_stats(FILE *out, const MqFile *file)
{
    size_t peaks = 0, zero_peaks = 0;
    bool have_freq = false, have_amp = false;
    float min_freq = 0.0f, max_freq = 0.0f, max_amp = 0.0f;
    for (const MqRecord &record : file->records) {
        for (const MqPeak &p : record) {
            peaks++;
            if (p.amp == 0.0f)
                zero_peaks++;
            if (std::isfinite(p.freq)) {
                min_freq = have_freq && min_freq <= p.freq ? min_freq : p.freq;
                max_freq = have_freq && max_freq >= p.freq ? max_freq : p.freq;
                have_freq = true;
            }
            if (std::isfinite(p.amp)) {
                max_amp = have_amp && max_amp >= p.amp ? max_amp : p.amp;
                have_amp = true;
            }
        }
    }
    TrackMap tracks;
    number_tracks(file->records, &tracks);
    long shortest = 0, longest = 0;
    for (size_t n = 0; n < tracks.length.size(); n++) {
        shortest = n == 0 || tracks.length[n] < shortest ? tracks.length[n] : shortest;
        longest = n == 0 || tracks.length[n] > longest ? tracks.length[n] : longest;
    }

    char a[NUMBER_TEXT_SIZE], b[NUMBER_TEXT_SIZE];
    std::fprintf(out, "records        %zu\n", file->records.size());
    std::fprintf(out, "peaks          %zu (%zu of zero amplitude)\n", peaks, zero_peaks);
    std::fprintf(out, "tracks         %zu\n", tracks.length.size());
    if (tracks.length.empty())
        std::fprintf(out, "track length   none\n");
    else
        std::fprintf(out, "track length   %ld shortest, %.2f mean, %ld longest (frames)\n", shortest,
                     static_cast<double>(peaks) / static_cast<double>(tracks.length.size()), longest);
    if (have_freq)
        std::fprintf(out, "frequency      %s to %s Hz\n", float_text(min_freq, a), float_text(max_freq, b));
    else
        std::fprintf(out, "frequency      none\n");
    if (have_amp)
        std::fprintf(out, "largest amp    %s\n", float_text(max_amp, a));
    else
        std::fprintf(out, "largest amp    none\n");
    std::fprintf(out, "duration       %s s\n", float_text(header_float(&file->header, HV_DURATION), a));
}

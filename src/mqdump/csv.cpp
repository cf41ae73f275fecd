// Writing the peak table as comma-separated values.
#include "mqdump/csv.h"

#include "mqdump/number_text.h"
#include "mqdump/tracks.h"

void print_csv(FILE *out, const MqFile *file, const DumpOptions *options)
{
    TrackMap tracks;
    number_tracks(file->records, &tracks);
    char amp[NUMBER_TEXT_SIZE], freq[NUMBER_TEXT_SIZE], phase[NUMBER_TEXT_SIZE];
    std::fputs("frame,position,amp,freq,phase,link,track\n", out);
    for (size_t k = 0; k < file->records.size(); k++) {
        if (!record_in_range(options, static_cast<long>(k)))
            continue;
        const MqRecord &record = file->records[k];
        for (size_t i = 0; i < record.size(); i++) {
            const MqPeak &p = record[i];
            std::fprintf(out, "%zu,%zu,%s,%s,%s,%d,%ld\n", k, i + 1, float_text(p.amp, amp), float_text(p.freq, freq),
                         float_text(p.phase, phase), p.link, tracks.track[k][i]);
        }
    }
}

// Writing the peak table as comma-separated values. The time of record k is
// k times the header's frame_period, shown like the other float32 columns.
#include "mqdump/csv.h"

#include "mqdump/number_text.h"
#include "mqdump/tracks.h"

void print_csv(FILE *out, RecordWalk *walk, const DumpOptions *options)
{
    TrackNumbers tracks;
    double period = header_float(&walk->reader.header, HV_FRAME_PERIOD);
    char amp[NUMBER_TEXT_SIZE], freq[NUMBER_TEXT_SIZE], phase[NUMBER_TEXT_SIZE], time[NUMBER_TEXT_SIZE];
    std::fputs("frame,position,amp,freq,phase,link,track,time\n", out);
    while (walk_record(walk)) {
        long k = walk->k;
        if (options->last >= 0 && k > options->last)
            break;
        number_record(&tracks, walk);
        if (!record_in_range(options, k))
            continue;
        float_text(static_cast<float>(static_cast<double>(k) * period), time);
        const MqRecord &record = walk->current;
        for (size_t i = 0; i < record.size(); i++) {
            const MqPeak &p = record[i];
            std::fprintf(out, "%ld,%zu,%s,%s,%s,%d,%ld,%s\n", k, i + 1, float_text(p.amp, amp),
                         float_text(p.freq, freq), float_text(p.phase, phase), p.link, tracks.id[i], time);
        }
    }
}

// Gathering the peaks of an --html page that holds them all.
#include "mqdump/html_peaks.h"

void add_record_peaks(PagePeaks *peaks, const RecordWalk *walk, const TrackNumbers *tracks)
{
    const MqRecord &record = walk->current;
    put_u16(&peaks->counts, static_cast<uint16_t>(record.size()));
    for (size_t i = 0; i < record.size(); i++) {
        put_f32(&peaks->amp, record[i].amp);
        put_f32(&peaks->freq, record[i].freq);
        put_f32(&peaks->phase, record[i].phase);
        put_i16(&peaks->link, record[i].link);
        put_i32(&peaks->track, static_cast<int32_t>(tracks->id[i]));
    }
}

// Writing the records as SDIF frames through the SDIF track writer, one
// record at a time.
#include "mqdump/sdif_export.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "mqdump/tracks.h"
#include "sdif/sdif_writer.h"

// Turns each record into one SDIF frame, reusing the row buffers. The header's period should pass
// can_time_frames before export_sdif, which does not check it.
bool can_time_frames(const AnalysisHeader *header)
{
    float period = header_float(header, HV_FRAME_PERIOD);
    return std::isfinite(period) && period >= 0.0f;
}

int export_sdif(FILE *out, RecordWalk *walk)
{
    double period = header_float(&walk->reader.header, HV_FRAME_PERIOD);
    if (write_sdif_file_header(out) != 0)
        return -1;
    TrackNumbers tracks;
    std::vector<float> rows;
    std::vector<int32_t> matrix_rows;
    while (walk_record(walk)) {
        // Numbers the whole record before silent peaks are dropped, so tracks.id[i] matches peak
        // i.
        number_record(&tracks, walk);
        rows.clear();
        matrix_rows.clear();
        float last_freq = 0.0f;
        const MqRecord &record = walk->current;
        for (size_t i = 0; i < record.size(); i++) {
            const MqPeak &p = record[i];
            if (p.amp == 0.0f)
                continue;
            // Frequencies 100, 200, 150 give row counts 2 and 1. The negated test also starts a
            // new matrix when a frequency is NaN.
            if (matrix_rows.empty() || !(p.freq > last_freq))
                matrix_rows.push_back(0);
            matrix_rows.back()++;
            last_freq = p.freq;
            rows.insert(rows.end(), {static_cast<float>(tracks.id[i]), p.freq, p.amp, p.phase});
        }
        double time = static_cast<double>(walk->k) * period;
        if (write_trc_frame(out, time, 0, rows.data(), matrix_rows.data(), static_cast<int32_t>(matrix_rows.size())) !=
            0)
            return -1;
    }
    return 0;
}

// Writing the SDIF file: rows as single-precision (index, frequency,
// amplitude, phase), the amplitude of A cos(phase + 2 pi f (t - t_k)).
#include "mqanalyze/sdif_output.h"

#include <cerrno>
#include <cstring>

#include "sdif/sdif_writer.h"

int open_sdif_output(SdifOutput *output, const char *path, double bytes, FILE *err)
{
    output->path = path;
    output->stream = open_output_stream(&output->target, path, bytes, "mqanalyze", "SDIF file", err);
    if (output->stream == nullptr)
        return -1;
    if (write_sdif_file_header(output->stream) != 0) {
        // The message comes before the clean-up, whose own calls could overwrite errno.
        std::fprintf(err, "mqanalyze: %s: write error: %s\n", path, std::strerror(errno));
        abandon_sdif_output(output);
        return -1;
    }
    return 0;
}

int write_analysis_frame(SdifOutput *output, double time, const TrackedFrame *frame, FILE *err)
{
    // Clearing keeps the vector's capacity, so later frames reuse the buffer.
    output->rows.clear();
    for (const TrackedPeak &p : frame->peaks)
        output->rows.insert(output->rows.end(), {track_index(p.track), static_cast<float>(p.peak.freq),
                                                 static_cast<float>(p.peak.amp), static_cast<float>(p.peak.phase)});
    // Rows, not floats: 3 peaks put 12 values in rows and give a count of 3. A frame without peaks
    // is still written, with count 0.
    int32_t count = static_cast<int32_t>(frame->peaks.size());
    if (write_trc_frame(output->stream, time, 0, output->rows.data(), &count, 1) != 0) {
        std::fprintf(err, "mqanalyze: %s: write error: %s\n", output->path, std::strerror(errno));
        // Unlike a failed open, this leaves the stream open, so the caller still has to abandon
        // the output.
        return -1;
    }
    // Both totals grow only after a successful write.
    output->frames++;
    output->peaks += count;
    return 0;
}

int finish_sdif_output(SdifOutput *output, FILE *err)
{
    FILE *stream = output->stream;
    // Cleared before the outcome is known, so output keeps no stream pointer even when finishing
    // fails.
    output->stream = nullptr;
    return finish_output_stream(&output->target, stream, err);
}

void abandon_sdif_output(SdifOutput *output)
{
    abandon_output_stream(&output->target, output->stream);
    output->stream = nullptr;
}

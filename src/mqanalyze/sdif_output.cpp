// Writing the SDIF file: rows as single-precision (index, frequency,
// amplitude, phase), the amplitude of A cos(phase + 2 pi f (t - t_k)).
#include "mqanalyze/sdif_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sdif/sdif_writer.h"

int open_sdif_output(SdifOutput *output, const char *path, double bytes, FILE *err)
{
    output->path = path;
    if (open_output_file(&output->target, path) != 0) {
        std::fprintf(err, "mqanalyze: %s: cannot create the SDIF file: %s\n", path, std::strerror(errno));
        return -1;
    }
    if (refuse_output_beyond_room(&output->target, bytes, "mqanalyze", path, err) != 0)
        return -1;
    output->stream = fdopen(output->target.fd, "wb");
    if (output->stream == nullptr) {
        int saved = errno;
        close(output->target.fd);
        discard_output_file(&output->target);
        std::fprintf(err, "mqanalyze: %s: cannot create the SDIF file: %s\n", path, std::strerror(saved));
        return -1;
    }
    if (write_sdif_file_header(output->stream) != 0) {
        std::fprintf(err, "mqanalyze: %s: write error: %s\n", path, std::strerror(errno));
        abandon_sdif_output(output);
        return -1;
    }
    return 0;
}

int write_analysis_frame(SdifOutput *output, double time, const TrackedFrame *frame, FILE *err)
{
    output->rows.clear();
    for (const TrackedPeak &p : frame->peaks)
        output->rows.insert(output->rows.end(), {track_index(p.track), static_cast<float>(p.peak.freq),
                                                 static_cast<float>(p.peak.amp), static_cast<float>(p.peak.phase)});
    int32_t count = static_cast<int32_t>(frame->peaks.size());
    if (write_trc_frame(output->stream, time, 0, output->rows.data(), &count, 1) != 0) {
        std::fprintf(err, "mqanalyze: %s: write error: %s\n", output->path, std::strerror(errno));
        return -1;
    }
    output->frames++;
    output->peaks += count;
    return 0;
}

int finish_sdif_output(SdifOutput *output, FILE *err)
{
    FILE *stream = output->stream;
    output->stream = nullptr;
    errno = 0;
    bool written = std::fflush(stream) == 0 && std::ferror(stream) == 0;
    int saved = errno != 0 ? errno : EIO;
    if (std::fclose(stream) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (!written) {
        std::fprintf(err, "mqanalyze: %s: write error: %s\n", output->path, std::strerror(saved));
        discard_output_file(&output->target);
        return -1;
    }
    if (commit_output_file(&output->target) != 0) {
        std::fprintf(err, "mqanalyze: %s: cannot give the SDIF file its name: %s\n", output->path,
                     std::strerror(errno));
        return -1;
    }
    return 0;
}

void abandon_sdif_output(SdifOutput *output)
{
    if (output->stream != nullptr)
        std::fclose(output->stream);
    output->stream = nullptr;
    discard_output_file(&output->target);
}

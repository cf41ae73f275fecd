// The run summary and the header's second write.
#include "driver/run_summary.h"

#include <cstdio>
#include <cstdlib>

#include "driver/fatal.h"
#include "texts/converter_texts.h"

// Closes a run once the last record is written, since the record count and statistics must be
// final. It rewinds the output, completes the header while printing the summary, writes the header
// over the first one, then flushes and closes. The head file stays open for release_run.
int finish_run(RunState *run)
{
    AnalysisHeader *header = &run->header;
    if (std::fseek(run->outfile, 0, SEEK_SET) != 0)
        fatal(TEXT_CANNOT_REWIND);

    set_header_float(header, HV_DURATION, static_cast<float>(run->prev_time));
    // Skipped frames count in the divisor too: a last accepted time tag of 2.0 over 200 frames
    // gives 0.01. No frames gives 0 instead of a division by zero.
    double frame_period = run->frame_count > 0 ? run->prev_time / run->frame_count : 0.0;
    set_header_float(header, HV_FRAME_PERIOD, static_cast<float>(frame_period));
    set_header_float(header, HV_MAXAMP, run->maxamp);
    set_header_int(header, HV_NFRAMES, run->records_written);

    std::printf(run->rescale == 1 ? TEXT_RESCALED : TEXT_NOT_RESCALED);
    std::printf(TEXT_MAXAMP, static_cast<double>(run->maxamp), run->maxamp_frame);
    std::printf(TEXT_FREQUENCY_RANGE, static_cast<double>(run->minfreq),
                static_cast<double>(run->maxfreq));
    set_header_int(header, HV_VALUE8, 0);

    float srate = header_float(header, HV_SRATE);
    // If no row was taken in, minfreq is still its starting 100000.
    int32_t fftlen = projected_fft_length(srate, run->minfreq);
    set_header_int(header, HV_FFTLEN, fftlen);
    double fa = static_cast<double>(srate) / fftlen;
    set_header_float(header, HV_FA, static_cast<float>(fa));
    std::printf(TEXT_FFT_LENGTH, fftlen, fa);

    if (write_analysis_header(run->outfile, header) != 0)
        fatal_closing_inputs(run, TEXT_HEADER_UPDATE_FAILED);
    if (std::fseek(run->outfile, 0, SEEK_END) != 0)
        fatal(TEXT_CANNOT_SEEK_END);
    // A write that failed unchecked (the header strings) leaves the stream's
    // error indicator set, even when the flush itself succeeds.
    int flushed = std::fflush(run->outfile);
    // Read before fclose, after which the stream may no longer be used.
    int failed = std::ferror(run->outfile);
    int closed = std::fclose(run->outfile);
    run->outfile = nullptr;
    if (flushed != 0 || failed != 0 || closed != 0)
        fatal(TEXT_FILE_WRITE_ERROR);

    std::printf(TEXT_COMPLETED);
    std::fclose(run->infile);
    run->infile = nullptr;
    return 0;
}

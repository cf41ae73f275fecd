// Frame intake. A run accepts one stream ID (frames of another are passed
// over whole), and within each matrix only strictly rising frequencies.
#include "driver/frame_intake.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "driver/fatal.h"
#include "byte_order/byte_order.h"
#include "texts/converter_texts.h"

// Passes over the rest of a frame of another stream: its size counts the
// bytes after the size field, 16 of which the frame header has consumed.
static void skip_rest_of_frame(RunState *run)
{
    int32_t size = run->frame_header.size;
    if (size < 16)
        fatal(TEXT_BAD_FRAME_SIZE, run->frame_count);
    if (std::fseek(run->infile, static_cast<long>(size) - 16, SEEK_CUR) != 0)
        fatal(TEXT_READ_ERROR);
}

// Rows are read in blocks of raw big-endian bytes and decoded in the same
// pass that takes them in; a block cut short still gives its whole rows
// first, so the run fails at the same row as when read one by one.
// Appends one matrix's rows to the current frame.
static void read_matrix(RunState *run)
{
    SdifMatrixHeader matrix;
    if (read_matrix_header(&matrix, run->infile) < 1)
        fatal(TEXT_READ_ERROR);
    if (matrix.data_type != 4)
        fatal(TEXT_NOT_FLOATS);

    PeakArrays *cur = &run->linker.current;
    float last_freq = 0.0f;
    float amp_sum = 0.0f;
    unsigned char block[TRACK_ROW_BLOCK * TRACK_ROW_BYTES];
    int32_t r = 0;
    while (r < matrix.rows) {
        int32_t want = matrix.rows - r < TRACK_ROW_BLOCK ? matrix.rows - r : TRACK_ROW_BLOCK;
        int32_t got = read_track_row_block(run->infile, block, want);
        // Room for the block's rows, given back for those skipped.
        size_t n = cur->freq.size();
        try {
            cur->freq.resize(n + static_cast<size_t>(got));
            cur->amp.resize(n + static_cast<size_t>(got));
            cur->phase.resize(n + static_cast<size_t>(got));
        } catch (const std::bad_alloc &) {
            std::printf(TEXT_NO_MEMORY_FOR_PEAKS);
            std::exit(1);
        }
        float *freqs = cur->freq.data();
        float *amps = cur->amp.data();
        float *phases = cur->phase.data();
        for (int32_t k = 0; k < got; k++, r++) {
            const unsigned char *row = block + static_cast<size_t>(k) * TRACK_ROW_BYTES;
            float freq = track_row_value(row, TRACK_FREQUENCY);
            if (!(freq > last_freq)) {
                std::printf(TEXT_FREQUENCY_OVERLAP, run->frame_count, r);
                run->overlap_rows++;
                if (run->overlap_last_frame != run->frame_count) {
                    run->overlap_last_frame = run->frame_count;
                    run->overlap_frames++;
                }
                continue;
            }
            float amp = track_row_value(row, TRACK_AMPLITUDE);
            float phase = track_row_value(row, TRACK_PHASE);
            last_freq = freq;
            if (freq <= run->minfreq)
                run->minfreq = freq;
            if (freq >= run->maxfreq)
                run->maxfreq = freq;
            if (run->rescale == 1)
                amp = static_cast<float>(amp * RESCALE_FACTOR);
            freqs[n] = freq;
            amps[n] = amp;
            phases[n] = phase;
            n++;
            amp_sum = amp_sum + amp;
        }
        cur->freq.resize(n);
        cur->amp.resize(n);
        cur->phase.resize(n);
        if (got < want)
            fatal(TEXT_TRACKS_READ_ERROR);
    }
    if (amp_sum > run->maxamp) {
        run->maxamp = amp_sum;
        run->maxamp_frame = run->frame_count;
    }
}

IntakeResult intake_frame(RunState *run)
{
    run->frame_count++;
    if (!same_signature(run->frame_header.signature, "1TRC"))
        fatal(TEXT_NOT_1TRC);

    if (run->run_stream_id == -1) {
        run->run_stream_id = run->frame_header.stream_id;
    } else if (run->frame_header.stream_id != run->run_stream_id) {
        std::fputs(TEXT_OTHER_STREAM, stderr);
        skip_rest_of_frame(run);
        return FRAME_SKIPPED;
    }

    run->dt = run->frame_header.time_tag - run->prev_time;
    run->prev_time = run->frame_header.time_tag;

    for (int32_t m = 0; m < run->frame_header.matrix_count; m++)
        read_matrix(run);
    // One matrix's rows rise, those that do not being dropped: the frame
    // ascends (O1) and its order needs no check.
    run->linker.current_ascends = run->frame_header.matrix_count <= 1;
    return FRAME_ACCEPTED;
}

// Frame intake. A run accepts one stream ID (frames of another are passed
// over whole), and within each matrix only strictly rising frequencies.
#include "driver/frame_intake.h"

#include <cstdio>
#include <cstdlib>

static void fail(const char *message)
{
    std::fputs(message, stderr);
    std::exit(1);
}

// Passes over the rest of a frame of another stream: its size counts the
// bytes after the size field, 16 of which the frame header has consumed.
static void skip_rest_of_frame(RunState *run)
{
    int32_t size = run->frame_header.size;
    if (size < 16) {
        std::fprintf(stderr, "\nbad frame size in frame %d: cannot continue", run->frame_count);
        std::exit(1);
    }
    if (std::fseek(run->infile, static_cast<long>(size) - 16, SEEK_CUR) != 0)
        fail("\nerror reading infile");
}

// Rows are read in blocks; a block cut short still gives its whole rows
// first, so the run fails at the same row as when read one by one.
const int32_t ROW_BLOCK = 256;

// Reads one matrix's rows into the current list; returns the new last node.
static Peak *read_matrix(RunState *run, Peak *last)
{
    SdifMatrixHeader matrix;
    if (read_matrix_header(&matrix, run->infile) < 1)
        fail("\nerror reading infile");
    if (matrix.data_type != 4)
        fail("\nsorry - data not floats");

    float last_freq = 0.0f;
    float amp_sum = 0.0f;
    float block[ROW_BLOCK][4];
    int32_t r = 0;
    while (r < matrix.rows) {
        int32_t want = matrix.rows - r < ROW_BLOCK ? matrix.rows - r : ROW_BLOCK;
        int32_t got = read_track_rows(run->infile, &block[0][0], want);
        for (int32_t k = 0; k < got; k++, r++) {
            float freq = block[k][1];
            float amp = block[k][2];
            float phase = block[k][3];
            if (!(freq > last_freq)) {
                std::printf("\nWARNING: frequency overlap in frame %d, by partial %d: partial skipped\n",
                            run->frame_count, r);
                continue;
            }
            last_freq = freq;
            if (freq <= run->minfreq)
                run->minfreq = freq;
            if (freq >= run->maxfreq)
                run->maxfreq = freq;
            if (run->rescale == 1)
                amp = static_cast<float>(amp * RESCALE_FACTOR);
            last = append_peak(last, amp, freq, phase, &run->linker.pool);
            if (last == nullptr) {
                std::printf("\nNo memory for peaks\n");
                std::exit(1);
            }
            run->cur_nodes.push_back(last);
            amp_sum = amp_sum + last->amp;
        }
        if (got < want)
            fail("\nerror reading tracks");
    }
    if (amp_sum > run->maxamp) {
        run->maxamp = amp_sum;
        run->maxamp_frame = run->frame_count;
    }
    return last;
}

IntakeResult intake_frame(RunState *run)
{
    run->frame_count++;
    if (!same_signature(run->frame_header.signature, "1TRC"))
        fail("\nframe is not 1TRC: cannot continue");

    run->cur_list = new_frame_list(run->prev_list, &run->linker.pool);
    if (run->cur_list == nullptr) {
        std::printf("peakptr[0] alloc error!\n");
        std::exit(1);
    }

    if (run->run_stream_id == -1) {
        run->run_stream_id = run->frame_header.stream_id;
    } else if (run->frame_header.stream_id != run->run_stream_id) {
        std::fputs("\nWARNING: multiple stream IDs found - skipping", stderr);
        free_frame_list(run->cur_list, &run->linker.pool);
        run->cur_list = nullptr;
        skip_rest_of_frame(run);
        return FRAME_SKIPPED;
    }

    run->dt = run->frame_header.time_tag - run->prev_time;
    run->prev_time = run->frame_header.time_tag;

    run->cur_nodes.clear();
    Peak *last = run->cur_list;
    for (int32_t m = 0; m < run->frame_header.matrix_count; m++)
        last = read_matrix(run, last);
    return FRAME_ACCEPTED;
}

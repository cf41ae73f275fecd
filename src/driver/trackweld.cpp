// The run sequence: command line, start, frame loop, end of input, summary.
#include "driver/trackweld.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "byte_order/byte_order.h"
#include "driver/command_line.h"
#include "driver/frame_intake.h"
#include "driver/progress.h"
#include "driver/run_start.h"
#include "driver/run_state.h"
#include "driver/run_summary.h"
#include "linking/frame_release.h"
#include "texts/converter_texts.h"
#include "output/standard_output.h"

// Every accepted frame is linked to the one before it; the lists still held
// when the input ends are closed with deaths and written. Returns the
// ordinal of a frame whose header the file ends inside, else 0: the data
// then ends there as at the file's end, and the run says so once complete.
// A file that ends after a whole frame, or inside the four signature
// bytes, ends the data without a word.
static int32_t convert_frames(RunState *run)
{
    run->frame_count = 0;
    int got;
    // The step's lists grow with the frames; when they cannot, the run ends.
    try {
        while ((got = read_frame_header(&run->frame_header, run->infile)) == 1) {
            update_progress(&run->progress, run->infile);
            if (intake_frame(run) == FRAME_SKIPPED)
                continue;
            run->records_written += link_frame_fast(&run->linker, run->dt, &run->writer);
        }
        run->records_written += finish_tracks_fast(&run->linker, run->dt, &run->writer);
    } catch (const std::bad_alloc &) {
        std::printf(TEXT_TRACK_END_ALLOC_ERROR);
        std::exit(1);
    }
    return got < 0 ? run->frame_count + 1 : 0;
}

static void release_run(RunState *run)
{
    free_frame_buffer(run->writer.buffer);
    run->header.strings[HEADER_STRINGS - 1] = nullptr;   // the calendar text is not the header's
    free_header_strings(&run->header);
    std::fclose(run->headfile);
}

int run_trackweld(int argc, char **argv)
{
    RunState run;
    run.needs_swap = host_needs_swap();
    parse_command_line(argc, argv, &run);
    start_run(&run);
    start_progress(&run.progress, run.infile, stderr);
    int32_t cut_frame = convert_frames(&run);
    end_progress(&run.progress);
    int status = finish_run(&run);
    // What standard error says after the summary comes after it in a log
    // that holds both streams, too.
    if (run.overlap_rows > 0 || cut_frame != 0)
        std::fflush(stdout);
    // Rows dropped as overlaps leave a completed run: one line of standard
    // error says how many.
    if (run.overlap_rows > 0) {
        std::fprintf(stderr, TEXT_OVERLAP_NOTE, static_cast<long long>(run.overlap_rows),
                     run.overlap_rows == 1 ? "row" : "rows", run.overlap_frames,
                     run.overlap_frames == 1 ? "frame" : "frames");
    }
    if (cut_frame != 0) {
        std::fprintf(stderr, TEXT_INCOMPLETE_SDIF, cut_frame);
        status = 1;
    }
    release_run(&run);
    // The run summary is the run's report: a summary lost fails the run,
    // once the MQ file is complete.
    if (!standard_output_reached(stdout)) {
        std::fputs(TEXT_STDOUT_LOST, stderr);
        status = 1;
    }
    return status;
}

// libFuzzer target over the whole-file SDIF reader and what sdiftracks
// builds on it: every frame and matrix read as the tool reads them, then
// the survey, the plan and the resampler (or the chord grid) on the same
// bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sdif/sdif_scan.h"
#include "sdiftracks/chord_sequence.h"
#include "sdiftracks/resample.h"
#include "sdiftracks/survey.h"

// Makes two passes over one memory stream: scan_all walks each frame and matrix, then
// survey_and_resample surveys the rewound stream and, if the plan resamples, reads it once more.
// Malformed input merely ends a pass early, while a broken expectation goes through require, whose
// abort makes libFuzzer keep the input. In both grid branches the frame numbers must run 1, 2, 3
// and so on without a gap up to plan.last_k.
static void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "sdif scan broke its contract: %s\n", what);
        std::abort();
    }
}

// Every frame, every matrix, the values of those of float32 and float64.
static void scan_all(FILE *stream, size_t size)
{
    SdifScan scan;
    if (open_sdif_scan(&scan, stream) != 0) {
        require(!scan.fault.empty(), "a failed open without a fault");
        return;
    }
    SdifScanFrame frame;
    int got;
    while ((got = scan_next_frame(&scan, &frame)) == 1) {
        // The lower bound is tested before the cast, so a negative offset cannot pass as a huge
        // size_t. With a size of 40, only offset 16 passes.
        require(frame.offset >= 16 && static_cast<size_t>(frame.offset) + 24 <= size, "a frame outside the file");
        SdifScanMatrix matrix;
        int m;
        while ((m = scan_next_matrix(&scan, &matrix)) == 1) {
            if (matrix.data_type != SDIF_FLOAT32 && matrix.data_type != SDIF_FLOAT64)
                continue;
            std::vector<double> values;
            if (scan_matrix_values(&scan, 6, &values) != 0)
                break;
            // Six columns are asked for whatever the matrix holds: 10 rows of 4 columns must still
            // give 60 values, and a matrix without columns none.
            require(values.size() == (matrix.columns > 0 ? 6 * static_cast<size_t>(matrix.rows) : 0),
                    "values of a matrix miscounted");
        }
        if (m < 0)
            break;
    }
    require(static_cast<size_t>(scan.offset) <= size, "read past the end");
    require(got >= 0 || !scan.fault.empty(), "a fault without its text");
}

// The survey, then the second reading through the resampler when it would
// resample on a grid of modest size.
static void survey_and_resample(FILE *stream)
{
    TracksOptions options;
    InputSurvey survey;
    std::string fault;
    if (survey_input(stream, &options, true, &survey, &fault) != 0) {
        require(!fault.empty(), "a failed survey without a fault");
        return;
    }
    TracksPlan plan;
    // The cap on last_k keeps one small input from asking for a grid that takes too long to step
    // through.
    if (plan_tracks(&survey, &options, &plan, &fault) != 0 || !plan.resample || plan.last_k > 100000)
        return;
    std::rewind(stream);
    TrackInput input;
    // The second reading is tied to the stream the survey chose, for tracks and chords alike, so
    // that the plan fits what is read.
    input.stream_known = true;
    input.stream_id = survey.stream_id;
    input.take_chords = plan.chords;
    input.chord_stream_known = true;
    input.chord_stream_id = survey.stream_id;
    require(open_track_input(&input, stream) == 0, "the second reading failed to open");
    SdifScanFrame frame;
    TrackKind kind;
    std::vector<TrackRow> rows;
    std::vector<OutRow> out;
    int64_t k, last = 0;
    if (plan.chords) {
        ChordGrid g;
        start_chord_grid(&g, plan.hop, plan.last_k);
        double given = 0.0;   // rows
        while (next_track_frame(&input, &frame, &kind, &rows) == 1) {
            require(kind == TRACK_1MRK, "a chord sequence gave a track frame");
            if (!chord_frame_in_order(&g, frame.time))
                continue;
            // Grid frames due by this time are drawn before the chord is taken; the resampler
            // below works the other way round, taking the frame first.
            while (next_chord_grid_frame(&g, frame.time, false, &k, &out) == 1) {
                require(k == last + 1, "chord grid frames out of order");
                last = k;
                given += static_cast<double>(out.size());
            }
            take_chord_frame(&g, frame.time, input.chord_begins, input.chord_ends, rows);
        }
        while (next_chord_grid_frame(&g, 0.0, true, &k, &out) == 1) {
            require(k == last + 1, "chord grid frames out of order");
            last = k;
            given += static_cast<double>(out.size());
        }
        require(last == plan.last_k, "the chord grid stopped short");
        // For 10 grid frames holding 20 rows in all, the bound must be at least 16 + 400 + 320 =
        // 736.
        require(16.0 + 40.0 * static_cast<double>(last) + 16.0 * given <= output_size_bound(&survey, &plan),
                "a chord grid larger than the room asked for it");
        return;
    }
    Resampler r;
    start_resampler(&r, plan.hop, plan.last_k, plan.breakpoint_based, plan.lag, plan.close_after);
    while (next_track_frame(&input, &frame, &kind, &rows) == 1) {
        resample_frame(&r, frame.time, rows);
        while (next_grid_frame(&r, false, &k, &out) == 1) {
            require(k == last + 1, "grid frames out of order");
            last = k;
        }
    }
    while (next_grid_frame(&r, true, &k, &out) == 1) {
        require(k == last + 1, "grid frames out of order");
        last = k;
    }
    require(last == plan.last_k, "the grid stopped short");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // fmemopen wants a writable buffer, and libFuzzer's data is const.
    std::vector<unsigned char> copy(data, data + size);
    FILE *stream = fmemopen(copy.data(), size, "rb");
    if (stream == nullptr)
        return 0;
    scan_all(stream, size);
    // Besides going back to the start, rewind clears the end-of-file and error marks left by the
    // first pass.
    std::rewind(stream);
    survey_and_resample(stream);
    std::fclose(stream);
    return 0;
}

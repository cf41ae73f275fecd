// Making the track fixtures through the SDIF writer.
#include "support/track_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "sdif/sdif_writer.h"
#include "support/split_mix.h"

namespace
{

// The bytes the writer left in a temporary stream.
Bytes bytes_of(FILE *f)
{
    // The bytes must be read before the close, because a stream from tmpfile is deleted when it is
    // closed. f is gone on return, so a caller makes this its last use of the stream.
    Bytes out = stream_bytes(f);
    std::fclose(f);
    return out;
}

// Returns an open stream that already holds the SDIF file header, so frames can be written to it
// at once. bytes_of closes it.
FILE *new_file()
{
    FILE *f = std::tmpfile();
    if (f == nullptr || write_sdif_file_header(f) != 0)
        throw std::runtime_error("no temporary file for a fixture");
    return f;
}

void write_text_frame(FILE *f, const char *signature, const std::string &text)
{
    // One row per byte and a single column, with no terminating NUL counted.
    SdifMatrixOut m = {signature, 0x0301, static_cast<int32_t>(text.size()), 1, text.data()};
    if (write_sdif_frame(f, signature, 0.0, -1, &m, 1) != 0)
        throw std::runtime_error("fixture write failed");
}

// Flattens the rows into one array, four floats per row in the order index, frequency, amplitude,
// phase. The writer gets the row count separately, and a frame without rows is passed on with a
// count of 0.
void write_trc(FILE *f, const TrackFixtureFrame &frame, int32_t stream_id)
{
    std::vector<float> values;
    for (const TrackFixtureRow &r : frame.rows)
        values.insert(values.end(),
                      {static_cast<float>(r.index), static_cast<float>(r.freq), static_cast<float>(r.amp),
                       static_cast<float>(r.phase)});
    int32_t count = static_cast<int32_t>(frame.rows.size());
    if (write_trc_frame(f, frame.time, stream_id, values.data(), &count, 1) != 0)
        throw std::runtime_error("fixture write failed");
}

}   // namespace

Bytes clean_trc_file(const std::vector<TrackFixtureFrame> &frames, int32_t stream_id)
{
    FILE *f = new_file();
    for (const TrackFixtureFrame &frame : frames)
        write_trc(f, frame, stream_id);
    return bytes_of(f);
}

// Rows stay in index order, which is not frequency order: at k = 1 they read 440.5, 219.5, 882 and
// 660 Hz. Track 4 ends after k = 12 and track 3 after k = 18, so the last six frames hold two
// rows.
std::vector<TrackFixtureFrame> partial_order_frames()
{
    std::vector<TrackFixtureFrame> frames;
    for (int k = 1; k <= 24; k++) {
        TrackFixtureFrame frame;
        frame.time = 0.01 * k;
        const double d = 0.5 * k;
        // remainder wraps the phase into -pi to pi: at k = 11, 3.3 becomes about -2.98.
        frame.rows.push_back({1, 440 + d, 0.5, std::remainder(0.3 * k, 2 * M_PI)});
        frame.rows.push_back({2, 220 - d, 0.25, std::remainder(0.7 * k, 2 * M_PI)});
        if (k <= 18)
            frame.rows.push_back({3, 880 + 2 * d, 0.125, std::remainder(1.1 * k, 2 * M_PI)});
        if (k <= 12)
            frame.rows.push_back({4, 660, 0.0625, std::remainder(1.9 * k, 2 * M_PI)});
        frames.push_back(frame);
    }
    return frames;
}

// Works on its own copy, so the caller's frames keep their order. The first of
// partial_order_frames comes out with indices 2, 1, 4, 3, and rows of equal frequency keep the
// order they had.
std::vector<TrackFixtureFrame> sorted_frames(std::vector<TrackFixtureFrame> frames)
{
    for (TrackFixtureFrame &frame : frames)
        std::stable_sort(frame.rows.begin(), frame.rows.end(),
                         [](const TrackFixtureRow &a, const TrackFixtureRow &b) { return a.freq < b.freq; });
    return frames;
}

Bytes ircam_like_file(const std::vector<TrackFixtureFrame> &frames)
{
    FILE *f = new_file();
    write_text_frame(f, "1NVT", "NVT\tTableName\tFileInfo\nWrittenBy\tanalysis\nSampleRate\t44100\n");
    write_text_frame(f, "1TYP",
                     "{\n  1MTD 1TRC {Index, Frequency, Amplitude, Phase}\n  1FTD 1TRC {1TRC SinusoidalTracks;}\n}");
    for (const TrackFixtureFrame &frame : frames)
        write_trc(f, frame, 0);
    return bytes_of(f);
}

Bytes hrm_file(const std::vector<TrackFixtureFrame> &frames)
{
    FILE *f = new_file();
    for (const TrackFixtureFrame &frame : frames) {
        // Kept as doubles because the matrices below are declared float64 (0x0008).
        std::vector<double> values;
        for (const TrackFixtureRow &r : frame.rows)
            values.insert(values.end(), {r.index, r.freq, r.amp, r.phase});
        // The fundamental is the first row's frequency, not the lowest: rows of 440.5 and 219.5 Hz
        // give 440.5. A frame without rows gives 0.
        const double f0[1] = {frame.rows.empty() ? 0.0 : frame.rows[0].freq};
        SdifMatrixOut m[2] = {{"1HRM", 0x0008, static_cast<int32_t>(frame.rows.size()), 4, values.data()},
                              {"1FQ0", 0x0008, 1, 1, f0}};
        if (write_sdif_frame(f, "1HRM", frame.time, 1, m, 2) != 0)
            throw std::runtime_error("fixture write failed");
    }
    return bytes_of(f);
}

// The streams alternate, so times rise through the file: 0.010, 0.015, 0.020 and so on. Both use
// indices 1 and 2, so a track is identified only by stream and index together.
Bytes two_stream_file()
{
    FILE *f = new_file();
    for (int k = 1; k <= 10; k++) {
        write_trc(f, {0.01 * k, {{1, 300, 0.5, 0}, {2, 100, 0.25, 0}}}, 3);
        write_trc(f, {0.01 * k + 0.005, {{1, 500, 0.5, 0}, {2, 700, 0.25, 0}, {3, 50, 0.1, 0}}}, 5);
    }
    return bytes_of(f);
}

std::vector<KnownPartial> known_partials()
{
    return {
        {1, 0.02, 0.58, 440, 440, 0.3, 0.3, 0.5},       // steady
        {2, 0.05, 0.45, 600, 900, 0.2, 0.1, -1.0},      // gliding up, fading
        {3, 0.15, 0.35, 1250, 1150, 0.05, 0.15, 2.0},   // starting late, gliding down
        {4, 0.10, 0.60, 2000, 2003, 0.08, 0.08, 0.0},   // ending last
    };
}

// x runs from 0 at the start to 1 at the end and is not clamped, so t outside that span
// extrapolates. Partial 2 at t = 0.25 has x = 0.5, hence 750 Hz and amplitude 0.15. The end must
// differ from the start.
void known_partial_at(const KnownPartial &p, double t, double *freq, double *amp, double *phase)
{
    const double x = (t - p.start) / (p.end - p.start);
    const double tau = t - p.start;
    *freq = p.freq0 + (p.freq1 - p.freq0) * x;
    *amp = p.amp0 + (p.amp1 - p.amp0) * x;
    // The phase is the integral of the gliding frequency, left unwrapped. For partial 2 at t =
    // 0.25, tau is 0.2 and glide 750 Hz per second, so it has advanced 120 + 15 = 135 cycles.
    const double glide = (p.freq1 - p.freq0) / (p.end - p.start);
    *phase = p.phase0 + 2 * M_PI * (p.freq0 * tau + 0.5 * glide * tau * tau);
}

Bytes rbep_file()
{
    // Frame times 4 to 12 ms apart; each partial gets a breakpoint in most
    // frames, at the frame's time plus an offset of up to 1.5 ms either way
    // (so that its breakpoints still rise in time), and its first and last
    // at its exact start and end.
    Random random = {20261224};
    // The fixed seed makes the file repeatable, but all draws share one sequence: adding a partial
    // or moving a draw changes the breakpoints that follow.
    std::vector<KnownPartial> partials = known_partials();
    // Collected before any frame is written, because the tests for a partial's first and last
    // breakpoint look at the neighbouring frames' times.
    std::vector<double> frame_times;
    for (double t = 0.0; t < 0.64; t += uniform(&random, 0.004, 0.012))
        frame_times.push_back(t);
    FILE *f = new_file();
    write_text_frame(f, "1NVT", "NVT\tCreator\tbreakpoint analysis\n");
    for (size_t i = 0; i < frame_times.size(); i++) {
        const double frame_time = frame_times[i];
        std::vector<double> values;
        int32_t rows = 0;
        for (const KnownPartial &p : partials) {
            double t = frame_time + uniform(&random, -0.0015, 0.0015);
            // The first breakpoint goes in the last frame at or before the start, the last one in
            // the first frame at or after the end. With frames at 0.016 and 0.024, a start of 0.02
            // falls in the frame at 0.016, with offset +0.004. Frames run past 0.62 s, beyond the
            // latest end of 0.60, so each partial gets its end.
            const bool first = frame_time <= p.start && (i + 1 == frame_times.size() || frame_times[i + 1] > p.start);
            const bool last = frame_time >= p.end && (i == 0 || frame_times[i - 1] < p.end);
            // The exact ends are chosen before the skipping test, so they are never dropped. Of
            // the other breakpoints, those outside the partial are skipped, and about 15 in 100 of
            // those inside; only the latter use up a second draw.
            if (first)
                t = p.start;
            else if (last)
                t = p.end;
            else if (t <= p.start || t >= p.end || uniform(&random, 0.0, 1.0) < 0.15)
                continue;
            double freq, amp, phase;
            known_partial_at(p, t, &freq, &amp, &phase);
            // The last column is the breakpoint's offset from the frame time, so frame time plus
            // offset gives back t.
            values.insert(values.end(), {p.index, freq, amp, std::remainder(phase, 2 * M_PI), 0.01, t - frame_time});
            rows++;
        }
        SdifMatrixOut m = {"RBEP", 0x0008, rows, 6, values.data()};
        if (write_sdif_frame(f, "RBEP", frame_time, 0, &m, 1) != 0)
            throw std::runtime_error("fixture write failed");
    }
    return bytes_of(f);
}

// Each frame carries only the matrices it has content for, with ends ahead of begins, so an index
// that ends and begins anew in one frame is listed as ended first.
Bytes chord_fixture_file(const std::vector<ChordFixtureFrame> &frames)
{
    FILE *f = new_file();
    const std::string label = "mark";
    for (const ChordFixtureFrame &frame : frames) {
        std::vector<float> rows;
        for (const TrackFixtureRow &r : frame.rows)
            rows.insert(rows.end(), {static_cast<float>(r.index), static_cast<float>(r.freq),
                                     static_cast<float>(r.amp), static_cast<float>(r.phase)});
        // The entries point into rows and the frame's own vectors, which must stay unchanged until
        // the frame is written.
        std::vector<SdifMatrixOut> m;
        if (!frame.ends.empty())
            m.push_back({"1END", 0x0104, static_cast<int32_t>(frame.ends.size()), 1, frame.ends.data()});
        if (!frame.begins.empty())
            m.push_back({"1BEG", 0x0104, static_cast<int32_t>(frame.begins.size()), 1, frame.begins.data()});
        if (!frame.rows.empty())
            m.push_back({"1TRC", 0x0004, static_cast<int32_t>(frame.rows.size()), 4, rows.data()});
        // A frame with no ends, begins or rows still gets one matrix, a label of one row and four
        // characters.
        if (m.empty())
            m.push_back({"1LAB", 0x0301, 1, static_cast<int32_t>(label.size()), label.data()});
        if (write_sdif_frame(f, "1MRK", frame.time, frame.stream_id, m.data(), static_cast<int32_t>(m.size())) != 0)
            throw std::runtime_error("fixture write failed");
    }
    return bytes_of(f);
}

// Begins indices 1 to count and gives each a row, 10 Hz apart from 100 Hz: a count of 3 gives 100,
// 110 and 120 Hz. It ends nothing, and a count of 0 leaves the frame empty, which
// chord_fixture_file writes as a label.
ChordFixtureFrame chord_of(double time, int count)
{
    ChordFixtureFrame chord = {time, {}, {}, {}};
    for (int i = 1; i <= count; i++) {
        chord.begins.push_back(i);
        chord.rows.push_back({static_cast<double>(i), 100.0 + 10.0 * (i - 1), 0.01, 0.0});
    }
    return chord;
}

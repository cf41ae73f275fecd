// sdiftracks: the files of other analysis programs brought to the layout
// the converter reads, at the command line and through its run in-process
// (for the sweeps over damaged inputs), the resampler's memory, and a
// resampled analysis heard through mqsynth.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "sdif/sdif_scan.h"
#include "sdif/sdif_writer.h"
#include "sdiftracks/chord_sequence.h"
#include "sdiftracks/grid_fit.h"
#include "sdiftracks/index_table.h"
#include "sdiftracks/median_sketch.h"
#include "sdiftracks/options.h"
#include "sdiftracks/resample.h"
#include "sdiftracks/run.h"
#include "sdiftracks/survey.h"
#include "support/cli_runner.h"
#include "support/field_fixtures.h"
#include "support/fixture_builder.h"
#include "support/in_process.h"
#include "support/mq_records.h"
#include "support/split_mix.h"
#include "support/temp_dir.h"
#include "support/track_fixtures.h"
#include "version.h"

namespace fs = std::filesystem;

namespace
{

// A directory holding in.sdif; out.sdif is the output path.
struct Workspace {
    TempDir tmp;
    std::string dir = tmp.path;
    std::string in = dir + "/in.sdif";
    std::string out = dir + "/out.sdif";

    explicit Workspace(const Bytes &input) { write_file(in, input); }

    CliResult run(std::vector<std::string> args = {}) const
    {
        args.insert(args.end(), {in, out});
        return run_program(SDIFTRACKS_BIN, args);
    }
    // The names in the directory other than in.sdif.
    std::vector<std::string> others() const
    {
        std::vector<std::string> names = tmp.names();
        names.erase(std::remove(names.begin(), names.end(), "in.sdif"), names.end());
        return names;
    }
};

struct ReadFrame {
    std::string signature;
    double time;
    int32_t stream_id;
    std::vector<std::vector<double>> rows;   // index, frequency, amplitude, phase
};

// The frames of an SDIF file, each matrix's first four columns; empty with a
// failure when it does not read whole.
std::vector<ReadFrame> read_frames(const Bytes &bytes, std::string *fault = nullptr)
{
    std::vector<ReadFrame> frames;
    FILE *f = stream_of(bytes);
    SdifScan scan;
    if (open_sdif_scan(&scan, f) != 0) {
        if (fault != nullptr)
            *fault = scan.fault;
        std::fclose(f);
        return {};
    }
    SdifScanFrame frame;
    int got;
    while ((got = scan_next_frame(&scan, &frame)) == 1) {
        ReadFrame r = {signature_text(frame.signature), frame.time, frame.stream_id, {}};
        SdifScanMatrix m;
        while (scan_next_matrix(&scan, &m) == 1) {
            if (m.data_type != SDIF_FLOAT32 && m.data_type != SDIF_FLOAT64)
                continue;
            std::vector<double> values;
            if (scan_matrix_values(&scan, 4, &values) != 0)
                break;
            for (size_t i = 0; i + 4 <= values.size(); i += 4)
                r.rows.push_back({values[i], values[i + 1], values[i + 2], values[i + 3]});
        }
        frames.push_back(r);
    }
    std::fclose(f);
    if (got != 0) {
        if (fault != nullptr)
            *fault = scan.fault;
        return {};
    }
    return frames;
}

// What every output must be: 1TRC frames of one float32 matrix of four
// columns, rows in strictly rising positive frequency.
std::string layout_fault(const Bytes &bytes)
{
    FILE *f = stream_of(bytes);
    SdifScan scan;
    std::string fault;
    if (open_sdif_scan(&scan, f) != 0 || scan.header_size != 8) {
        std::fclose(f);
        return "bad file header: " + scan.fault;
    }
    SdifScanFrame frame;
    int got;
    int32_t stream = 0;
    while (fault.empty() && (got = scan_next_frame(&scan, &frame)) == 1) {
        if (signature_text(frame.signature) != "1TRC" || frame.matrix_count != 1)
            fault = "frame " + std::to_string(frame.ordinal) + " is not a 1TRC frame of one matrix";
        if (frame.ordinal == 1)
            stream = frame.stream_id;
        else if (frame.stream_id != stream)
            fault = "two streams";
        SdifScanMatrix m;
        if (fault.empty() &&
            (scan_next_matrix(&scan, &m) != 1 || m.data_type != SDIF_FLOAT32 || m.columns != 4 ||
             signature_text(m.signature) != "1TRC"))
            fault = "frame " + std::to_string(frame.ordinal) + " holds no 1TRC matrix of four float32 columns";
        std::vector<double> values;
        if (fault.empty() && scan_matrix_values(&scan, 4, &values) != 0)
            fault = scan.fault;
        for (size_t i = 1; fault.empty() && i < values.size(); i += 4)
            if (!(values[i] > (i > 4 ? values[i - 4] : 0.0)) || !std::isfinite(values[i]))
                fault = "frame " + std::to_string(frame.ordinal) + ": frequencies do not rise";
    }
    if (fault.empty() && got != 0)
        fault = scan.fault;
    std::fclose(f);
    return fault;
}

// trackweld on sdif with the default head file: its output and standard output.
struct Conversion {
    int status;
    std::string out;
    Bytes mq;
};
Conversion convert(const Bytes &sdif)
{
    TempDir dir;
    write_file(dir / "in.sdif", sdif);
    write_file(dir / "in.head", head_bytes(default_head()));
    CliResult r = run_trackweld({dir / "in.sdif", dir / "in.head", dir / "out.mq"});
    return {r.status, r.out, read_file(dir / "out.mq")};
}

const double PI = 3.141592653589793;

double phase_difference(double a, double b)
{
    return std::fabs(std::remainder(a - b, 2 * PI));
}

// A sketch's counts by value, as its table holds them.
std::map<double, int64_t> sketch_counts(const MedianSketch &m)
{
    std::map<double, int64_t> counts;
    for (const IndexSlot &slot : m.counts.slots)
        if (index_slot_used(slot))
            counts[index_slot_index(slot)] = slot.value;
    return counts;
}

}   // namespace

TEST(Passing, CleanFileComesOutByteForByteAndConvertsAlike)
{
    for (const Bytes &clean : {clean_trc_file(sorted_frames(partial_order_frames()))}) {
        Workspace w(clean);
        CliResult r = w.run();
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_EQ("", r.err);
        EXPECT_EQ(clean, read_file(w.out));
        Conversion before = convert(clean), after = convert(read_file(w.out));
        EXPECT_EQ(0, after.status);
        EXPECT_EQ(before.mq, after.mq);
        EXPECT_EQ(before.out.substr(before.out.find("\nNo rescaling")),
                  after.out.substr(after.out.find("\nNo rescaling")));
    }
}

// hetro's frames start at t = 0: kept, they go out one step later, on the
// grid k x step from k = 1, their rows as they were, and the converter's
// frame_period comes out the step (it was 255/256 of it).
TEST(Passing, HetroFileFromZeroIsShiftedOntoTheGrid)
{
    const Bytes hetro = read_file(FIXTURE_DIR "/hetro_tone.sdif");
    Workspace w(hetro);
    CliResult r = w.run();
    ASSERT_EQ(0, r.status) << r.err;
    std::vector<ReadFrame> in = read_frames(hetro), out = read_frames(read_file(w.out));
    ASSERT_EQ(256u, in.size());
    ASSERT_EQ(in.size(), out.size());
    const double step = (in.back().time - in[0].time) / 255;
    for (size_t k = 0; k < out.size(); k++) {
        EXPECT_NEAR(static_cast<double>(k + 1) * step, out[k].time, 1e-12) << k;
        EXPECT_EQ(in[k].rows, out[k].rows) << k;
    }
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  ": 256 1TRC frames of stream 1 kept on the grid of step %.6f s, shifted by %.6f s, 0 empty frames "
                  "added at missing grid points, rows sorted by frequency in 0 of them\n",
                  step, step);
    EXPECT_EQ(w.in + expected + "passed over: nothing\ndropped: nothing\nwrote " + w.out +
                  ": 256 1TRC frames, 2048 rows\n",
              r.out);
    Conversion before = convert(hetro), after = convert(read_file(w.out));
    ASSERT_EQ(0, after.status);
    const HeadFile head = default_head();
    EXPECT_NEAR(step, header_value(after.mq, head, 6), 1e-9);
    EXPECT_NEAR(step * 255 / 256, header_value(before.mq, head, 6), 1e-9);
}

TEST(Passing, IrcamLikeFileConvertsAsTheSameFramesWrittenClean)
{
    Bytes ircam = ircam_like_file(partial_order_frames());
    Conversion direct = convert(ircam);
    EXPECT_EQ(1, direct.status) << "the converter takes 1TRC frames only";

    Workspace w(ircam);
    CliResult r = w.run();
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(w.in +
                  ": 24 1TRC frames of stream 0 kept, rows sorted by frequency in 24 of them\n"
                  "passed over: 1 1NVT frame, 1 1TYP frame\n"
                  "dropped: nothing\n"
                  "wrote " +
                  w.out + ": 24 1TRC frames, 78 rows\n",
              r.out);
    EXPECT_EQ("", layout_fault(read_file(w.out)));
    Conversion converted = convert(read_file(w.out));
    Conversion clean = convert(clean_trc_file(sorted_frames(partial_order_frames())));
    ASSERT_EQ(0, converted.status);
    EXPECT_EQ(std::string::npos, converted.out.find("WARNING"));
    EXPECT_EQ(clean.mq, converted.mq);

    // Converted straight, the rows in partial order are taken as overlaps.
    Conversion unsorted = convert(clean_trc_file(partial_order_frames()));
    EXPECT_NE(std::string::npos, unsorted.out.find("WARNING: frequency overlap"));
}

TEST(Passing, HrmFramesBecome1trcFramesAtTheSameTimes)
{
    std::vector<TrackFixtureFrame> frames = partial_order_frames();
    frames[3].rows[1].freq = 218.123456789;   // no float32: written rounded
    Workspace w(hrm_file(frames));
    CliResult r = w.run();
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("passed over: 24 1FQ0 matrices in track frames\n"));
    std::vector<ReadFrame> out = read_frames(read_file(w.out));
    std::vector<TrackFixtureFrame> sorted = sorted_frames(frames);
    ASSERT_EQ(sorted.size(), out.size());
    for (size_t k = 0; k < out.size(); k++) {
        EXPECT_EQ(sorted[k].time, out[k].time);
        EXPECT_EQ(1, out[k].stream_id);
        ASSERT_EQ(sorted[k].rows.size(), out[k].rows.size());
        for (size_t i = 0; i < out[k].rows.size(); i++) {
            EXPECT_EQ(static_cast<float>(sorted[k].rows[i].freq), out[k].rows[i][1]);
            EXPECT_EQ(static_cast<float>(sorted[k].rows[i].phase), out[k].rows[i][3]);
        }
    }
}

TEST(Passing, RowsOfNoUsableFrequencyAndTheSofterOfEqualOnesAreDropped)
{
    const double nan = NAN, inf = INFINITY;
    Bytes file = clean_trc_file({{0.01,
                                  {{1, 300, 0.1, 1},
                                   {2, 100, 0.2, 2},
                                   {3, 300, 0.5, 3},
                                   {4, -5, 0.5, 0},
                                   {5, nan, 0.5, 0},
                                   {6, 0, 0.5, 0},
                                   {7, inf, 0.5, 0},
                                   {8, 300, 0.5, 8}}},
                                 {0.02, {{1, 50, 0.1, 0}, {2, 50, 0.1, 0}}}});
    Workspace w(file);
    CliResult r = w.run();
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos,
              r.out.find("\ndropped: 4 rows of non-finite or non-positive frequency, 3 rows of an "
                         "equal frequency (the louder kept)\n"))
        << r.out;
    std::vector<ReadFrame> out = read_frames(read_file(w.out));
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ((std::vector<std::vector<double>>{{2, 100, 0.2f, 2}, {3, 300, 0.5, 3}}), out[0].rows);
    EXPECT_EQ((std::vector<std::vector<double>>{{1, 50, 0.1f, 0}}), out[1].rows);
}

TEST(Passing, MatricesOfOneFrameBecomeOneMatrix)
{
    // Two 1TRC matrices, each rising, and a 3-column one that holds no
    // tracks: one matrix of the rows of both, rising.
    FILE *f = std::tmpfile();
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, write_sdif_file_header(f));
    const float first[2][4] = {{1, 100, 0.5f, 0}, {2, 300, 0.5f, 0}}, second[1][4] = {{3, 200, 0.5f, 0}};
    const float narrow[1][3] = {{4, 150, 0.5f}};
    SdifMatrixOut m[3] = {
        {"1TRC", 0x0004, 2, 4, first}, {"1TRC", 0x0004, 1, 4, second}, {"1TRC", 0x0004, 1, 3, narrow}};
    ASSERT_EQ(0, write_sdif_frame(f, "1TRC", 0.01, 0, m, 3));
    Bytes input = stream_bytes(f);
    std::fclose(f);
    Workspace w(input);
    CliResult r = w.run();
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("\npassed over: 1 1TRC matrix in track frames\n")) << r.out;
    std::vector<ReadFrame> out = read_frames(read_file(w.out));
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ((std::vector<std::vector<double>>{{1, 100, 0.5, 0}, {3, 200, 0.5, 0}, {2, 300, 0.5, 0}}), out[0].rows);
    EXPECT_EQ("", layout_fault(read_file(w.out)));
}

TEST(Passing, StreamIsTheFirstWithTrackFramesOrTheOneAskedFor)
{
    Bytes file = two_stream_file();
    struct Case {
        std::vector<std::string> args;
        int32_t stream;
        size_t rows;
    };
    for (const Case &c : {Case{{}, 3, 2}, Case{{"--stream", "5"}, 5, 3}, Case{{"--stream=3"}, 3, 2}}) {
        Workspace w(file);
        CliResult r = w.run(c.args);
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.out.find("passed over: 10 track frames of other streams\n"));
        std::vector<ReadFrame> out = read_frames(read_file(w.out));
        ASSERT_EQ(10u, out.size());
        for (const ReadFrame &f : out) {
            EXPECT_EQ(c.stream, f.stream_id);
            EXPECT_EQ(c.rows, f.rows.size());
        }
        EXPECT_EQ("", layout_fault(read_file(w.out)));
    }
    Workspace w(file);
    CliResult r = w.run({"--stream", "9"});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("sdiftracks: " + w.in + ": no track frames (1TRC, 1HRM or RBEP) in stream 9\n", r.err);
    EXPECT_TRUE(w.others().empty());
}

TEST(Resampling, RbepRowsMatchTheKnownSinusoidsOnTheGrid)
{
    Workspace w(rbep_file());
    CliResult r = w.run();
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_NE(std::string::npos, r.out.find("passed over: 1 1NVT frame\ndropped: nothing\n")) << r.out;
    std::vector<ReadFrame> out = read_frames(read_file(w.out));
    EXPECT_EQ("", layout_fault(read_file(w.out)));
    ASSERT_GT(out.size(), 40u);
    // The grid: frame k at k x hop from k = 1, the hop the median spacing of
    // a partial's breakpoints (near the frames' 8 ms).
    const double hop = out[0].time;
    EXPECT_GT(hop, 0.006);
    EXPECT_LT(hop, 0.010);
    std::vector<KnownPartial> partials = known_partials();
    double freq_error = 0, amp_error = 0, phase_error = 0;
    size_t rows = 0;
    for (size_t k = 0; k < out.size(); k++) {
        const double t = static_cast<double>(k + 1) * hop;
        EXPECT_EQ(t, out[k].time) << k;
        size_t alive = 0;
        for (const KnownPartial &p : partials)
            alive += p.start <= t && t <= p.end;
        EXPECT_EQ(alive, out[k].rows.size()) << "at " << t;
        for (const std::vector<double> &row : out[k].rows) {
            const KnownPartial &p = partials.at(static_cast<size_t>(row[0]) - 1);
            double freq, amp, phase;
            known_partial_at(p, t, &freq, &amp, &phase);
            freq_error = std::max(freq_error, std::fabs(row[1] - freq) / freq);
            amp_error = std::max(amp_error, std::fabs(row[2] - amp) / amp);
            phase_error = std::max(phase_error, phase_difference(row[3], phase));
            rows++;
        }
    }
    EXPECT_GT(rows, 150u);
    EXPECT_LT(freq_error, 1e-4);
    EXPECT_LT(amp_error, 1e-4);
    EXPECT_LT(phase_error, 1e-3);
    std::printf("RBEP on the grid of %.6f s: %zu frames, %zu rows; largest errors: frequency %.2e, amplitude %.2e "
                "(relative), phase %.2e rad\n",
                hop, out.size(), rows, freq_error, amp_error, phase_error);

    // A hop given puts the grid there.
    Workspace given(rbep_file());
    CliResult at_hop = given.run({"--hop", "0.005"});
    ASSERT_EQ(0, at_hop.status) << at_hop.err;
    std::vector<ReadFrame> fine = read_frames(read_file(given.out));
    ASSERT_FALSE(fine.empty());
    EXPECT_EQ(0.005, fine[0].time);
    EXPECT_EQ(0.005 * static_cast<double>(fine.size()), fine.back().time);
}

TEST(Resampling, HopResamples1trcFramesBetweenTheirBreakpoints)
{
    Workspace w(clean_trc_file(sorted_frames(partial_order_frames())));
    CliResult r = w.run({"--hop=0.005"});
    ASSERT_EQ(0, r.status) << r.err;
    std::vector<ReadFrame> out = read_frames(read_file(w.out));
    ASSERT_EQ(48u, out.size());   // 5 ms to 240 ms
    for (size_t k = 0; k < out.size(); k++)
        EXPECT_EQ(0.005 * static_cast<double>(k + 1), out[k].time);
    EXPECT_TRUE(out[0].rows.empty());   // before the first frame
    // Half-way between frames 1 and 2 the partials at 440.5, 219.5, 881 and
    // 660 Hz are at 440.75, 219.25, 881.5 and 660 Hz.
    ASSERT_EQ(4u, out[2].rows.size());
    EXPECT_FLOAT_EQ(219.25f, static_cast<float>(out[2].rows[0][1]));
    EXPECT_FLOAT_EQ(440.75f, static_cast<float>(out[2].rows[1][1]));
    EXPECT_FLOAT_EQ(660.0f, static_cast<float>(out[2].rows[2][1]));
    EXPECT_FLOAT_EQ(881.5f, static_cast<float>(out[2].rows[3][1]));
    // Partial 4 ends in frame 12 (120 ms), partial 3 in frame 18.
    EXPECT_EQ(4u, out[23].rows.size());   // 120 ms
    EXPECT_EQ(3u, out[24].rows.size());
    EXPECT_EQ(2u, out[36].rows.size());   // 185 ms
}

TEST(Resampling, PhaseFollowsTheSmoothestCubic)
{
    // A 100 Hz partial over 50 ms turns 5 times: the cubic between phase 0
    // at both ends with the same frequency is the straight line.
    Breakpoint a = {0.0, 100.0, 1.0, 0.0}, b = {0.05, 100.0, 1.0, 0.0};
    for (double t : {0.0, 0.0125, 0.02, 0.05}) {
        Breakpoint v = interpolate_breakpoints(a, b, t);
        EXPECT_NEAR(0.0, phase_difference(v.phase, 2 * PI * 100.0 * t), 1e-9) << t;
    }
    // A glide from 100 to 200 Hz over 0.1 s with phases taken from the true
    // chirp: the cubic is the chirp's parabola.
    auto chirp = [](double t) { return 2 * PI * (100.0 * t + 500.0 * t * t); };
    Breakpoint c = {0.0, 100.0, 1.0, 0.3}, d = {0.1, 200.0, 1.0, std::remainder(0.3 + chirp(0.1), 2 * PI)};
    for (double t : {0.01, 0.037, 0.05, 0.099}) {
        Breakpoint v = interpolate_breakpoints(c, d, t);
        EXPECT_NEAR(0.0, phase_difference(v.phase, 0.3 + chirp(t)), 1e-9) << t;
        EXPECT_NEAR(100.0 + 1000.0 * t, v.freq, 1e-9);
    }
}

TEST(Resampling, MemoryIsBoundedByThePartialsAliveAtOneTime)
{
    // 20000 partials one after another, three alive at any time, each with
    // breakpoints 10 ms apart over 60 ms: the resampler holds a few partials
    // and a few breakpoints each, however long the input runs.
    for (bool breakpoint_based : {false, true}) {
        Resampler r;
        start_resampler(&r, 0.01, 40000, breakpoint_based, 0.0, 0.16);
        size_t most_partials = 0, most_breakpoints = 0;
        int64_t frames = 0, k;
        std::vector<OutRow> rows;
        for (int step = 1; step <= 40000; step++) {
            const double t = 0.01 * step;
            std::vector<TrackRow> input;
            for (int p = step / 2 - 2; p <= step / 2; p++)
                if (p >= 0)
                    input.push_back({static_cast<double>(p), 100.0 + p % 100, 0.5, 0.0, t});
            resample_frame(&r, t, input);
            while (next_grid_frame(&r, false, &k, &rows) == 1)
                frames++;
            most_partials = std::max(most_partials, r.partials.size());
            for (const Partial &p : r.partials)
                most_breakpoints = std::max(most_breakpoints, p.breakpoints.size());
        }
        while (next_grid_frame(&r, true, &k, &rows) == 1)
            frames++;
        EXPECT_EQ(40000, frames);
        EXPECT_EQ(20001, r.counts.partials);
        EXPECT_LT(most_partials, breakpoint_based ? 100u : 8u) << breakpoint_based;
        EXPECT_LT(most_breakpoints, breakpoint_based ? 40u : 4u) << breakpoint_based;
    }
}

// A grid frame's rows rise in float32 frequency, rows of one frequency in
// the order their partials were born, however the partials' order changes
// from frame to frame: partials crossing, the whole order turned round,
// partials born below the others, and partials of one frequency. Indices
// are given in the order of birth, so that ties must come by rising index.
TEST(Resampling, GridRowsRiseInFrequencyWhateverTheOrderBefore)
{
    struct Case {
        const char *name;
        std::function<double(int partial, int step)> freq;
        int partials;
        bool born_below;   // a new partial each frame, below the others
    };
    const std::vector<Case> cases = {
        {"crossing", [](int p, int s) { return 200.0 + 40.0 * p + (p % 2 == 0 ? 3.0 : -3.0) * s; }, 60, false},
        {"turned round", [](int p, int s) { return s % 2 == 0 ? 100.0 + p : 1000.0 - p; }, 200, false},
        {"one frequency", [](int p, int) { return 300.0 + 10.0 * (p / 3); }, 30, false},
        {"born below", [](int p, int) { return 5000.0 - 7.0 * p; }, 0, true},
    };
    for (const Case &c : cases) {
        for (bool breakpoint_based : {false, true}) {
            Resampler r;
            start_resampler(&r, 0.01, 60, breakpoint_based, 0.0, 0.16);
            int64_t k, frames = 0;
            std::vector<OutRow> rows;
            auto check = [&](int64_t grid_k) {
                frames++;
                for (size_t i = 1; i < rows.size(); i++) {
                    ASSERT_TRUE(rows[i - 1].freq < rows[i].freq ||
                                (rows[i - 1].freq == rows[i].freq && rows[i - 1].index < rows[i].index))
                        << c.name << " " << breakpoint_based << " frame " << grid_k << " row " << i;
                }
            };
            for (int step = 1; step <= 60; step++) {
                const double t = 0.01 * step;
                std::vector<TrackRow> input;
                const int alive = c.born_below ? std::min(step, 40) : c.partials;
                const int first = c.born_below ? step - alive : 0;
                for (int p = first; p < first + alive; p++)
                    input.push_back({static_cast<double>(p), c.freq(p, step), 0.5, 0.0, t});
                resample_frame(&r, t, input);
                while (next_grid_frame(&r, false, &k, &rows) == 1)
                    check(k);
            }
            while (next_grid_frame(&r, true, &k, &rows) == 1)
                check(k);
            EXPECT_EQ(60, frames) << c.name;
        }
    }
}

// A breakpoint is taken only when all five of its values are finite and
// its frequency above 0: each value in turn not a number or infinite, and
// the frequency 0, -0 or below, drops it; the largest and smallest finite
// values do not.
TEST(Resampling, BreakpointsOfNonFiniteValuesOrNoFrequencyAreDropped)
{
    const double nan = NAN, inf = INFINITY, big = std::numeric_limits<double>::max();
    const TrackRow good = {1, 440, 0.5, 0.25, 0.01};
    std::vector<std::pair<TrackRow, bool>> cases = {{good, true}};
    for (double bad : {nan, inf, -inf}) {
        for (double TrackRow::*field :
             {&TrackRow::index, &TrackRow::freq, &TrackRow::amp, &TrackRow::phase, &TrackRow::time}) {
            TrackRow row = good;
            row.*field = bad;
            cases.push_back({row, false});
        }
    }
    for (double freq : {0.0, -0.0, -440.0, -big})
        cases.push_back({{1, freq, 0.5, 0.25, 0.01}, false});
    cases.push_back({{-big, big, big, -big, 0.01}, true});
    cases.push_back({{0, std::numeric_limits<double>::denorm_min(), -0.0, 0, 0.01}, true});
    for (size_t c = 0; c < cases.size(); c++) {
        Resampler r;
        start_resampler(&r, 0.01, 10, true, 0.0, 0.16);
        resample_frame(&r, 0.01, {cases[c].first});
        EXPECT_EQ(cases[c].second ? 0 : 1, r.counts.unusable) << c;
        EXPECT_EQ(cases[c].second ? 1 : 0, r.counts.breakpoints) << c;
    }
}

// Every clone of the loop that works out a grid frame's rows that runs here
// gives the values of the scalar clone to the bit: rows between breakpoints
// of any spacing, frequency and phase (-0, +-pi and -2 pi among them, the grid time
// on the first breakpoint or between, whole cycles past 2^52 and past the
// largest double), rows that are a
// breakpoint's own value, in runs of every length up to three groups of four.
TEST(Resampling, EveryCloneOfTheRowsLoopGivesTheSameBits)
{
    auto bits_of = [](double x) {
        uint64_t u;
        std::memcpy(&u, &x, 8);
        return u;
    };
    Random random = {5};
    const double t = 2.0;
    for (int trial = 0; trial < 200; trial++) {
        const size_t n = static_cast<size_t>(trial % 14);
        std::vector<Breakpoint> from(n), to(n);
        std::vector<GridRowSource> sources(n);
        for (size_t j = 0; j < n; j++) {
            const uint64_t kind = below(&random, 9);
            const double T = kind == 0 ? 1e-9 : kind == 1 ? 50.0 : uniform(&random, 0.001, 0.1);
            const double a_time = kind == 2 ? t : t - uniform(&random, 0.0, 1.0) * T;
            const double a_freq = kind == 3 ? uniform(&random, 1e16, 1e18)
                : kind == 5                 ? 1e307   // cycles past the largest double
                                            : uniform(&random, 1.0, 20000.0);
            // -2 pi: whole cycles, whose remainder takes their sign.
            const double phases[] = {-0.0, 0.0, PI, -PI, -2 * PI, uniform(&random, -PI, PI)};
            from[j] = {a_time, a_freq, uniform(&random, 0.0, 1.0), phases[below(&random, 6)]};
            to[j] = {a_time + T, uniform(&random, 1.0, 20000.0), uniform(&random, 0.0, 1.0), phases[below(&random, 6)]};
            if (kind == 4)
                from[j].time = t;   // the row is the breakpoint's own value
            sources[j] = {j, &from[j], kind == 4 ? nullptr : &to[j]};
        }
        std::vector<Breakpoint> scalar(n);
        grid_row_values(sources.data(), n, t, GRID_ROWS_SCALAR, scalar.data());
        for (GridRowsClone clone : {GRID_ROWS_SSE2, GRID_ROWS_AVX}) {
            if (!grid_rows_clone_runs(clone)) {
                std::printf("clone %d does not run here: left out\n", static_cast<int>(clone));
                continue;
            }
            std::vector<Breakpoint> values(n);
            grid_row_values(sources.data(), n, t, clone, values.data());
            for (size_t j = 0; j < n; j++) {
                EXPECT_EQ(bits_of(scalar[j].time), bits_of(values[j].time)) << clone << " " << trial << " " << j;
                EXPECT_EQ(bits_of(scalar[j].freq), bits_of(values[j].freq)) << clone << " " << trial << " " << j;
                EXPECT_EQ(bits_of(scalar[j].amp), bits_of(values[j].amp)) << clone << " " << trial << " " << j;
                EXPECT_EQ(bits_of(scalar[j].phase), bits_of(values[j].phase)) << clone << " " << trial << " " << j;
            }
        }
    }
    EXPECT_TRUE(grid_rows_clone_runs(best_grid_rows_clone()));
}

// Every grid row holds, to the bit, the value interpolate_breakpoints gives
// between its partial's breakpoints around the grid time, however the rows
// are worked out: partials of any frequency, up to where the phase's whole
// cycles pass 2^52, and of an odd or even count.
TEST(Resampling, GridRowsHoldTheInterpolatedValuesToTheBit)
{
    for (int partials : {1, 2, 7, 40}) {
        Random random = {static_cast<uint64_t>(partials)};
        const double frame_step = 0.013;
        const int frames = 30;
        // breakpoints[p][f]: partial p in frame f, at the frame's time.
        std::vector<std::vector<Breakpoint>> breakpoints(static_cast<size_t>(partials));
        for (int p = 0; p < partials; p++)
            for (int f = 1; f <= frames; f++) {
                const double freq = p == 0 ? uniform(&random, 1e16, 1e18) : uniform(&random, 20.0, 20000.0);
                breakpoints[static_cast<size_t>(p)].push_back(
                    {f * frame_step, freq, uniform(&random, 0.0, 1.0), uniform(&random, -PI, PI)});
            }
        Resampler r;
        const int64_t last_k = static_cast<int64_t>(frames * frame_step / 0.01);
        start_resampler(&r, 0.01, last_k, false, 0.0, 0.16);
        int64_t k, checked = 0;
        std::vector<OutRow> rows;
        auto check = [&](int64_t grid_k) {
            const double t = grid_time(&r, grid_k);
            for (const OutRow &row : rows) {
                const std::vector<Breakpoint> &bps = breakpoints[static_cast<size_t>(row.index)];
                size_t i = 0;
                while (i + 1 < bps.size() && bps[i + 1].time <= t)
                    i++;
                const Breakpoint v = i + 1 < bps.size() ? interpolate_breakpoints(bps[i], bps[i + 1], t) : bps[i];
                EXPECT_EQ(float_bits(static_cast<float>(v.freq)), float_bits(row.freq)) << partials << " " << t;
                EXPECT_EQ(float_bits(static_cast<float>(v.amp)), float_bits(row.amp)) << partials << " " << t;
                EXPECT_EQ(float_bits(static_cast<float>(v.phase)), float_bits(row.phase)) << partials << " " << t;
                checked++;
            }
        };
        for (int f = 1; f <= frames; f++) {
            std::vector<TrackRow> input;
            for (int p = 0; p < partials; p++) {
                const Breakpoint &b = breakpoints[static_cast<size_t>(p)][static_cast<size_t>(f - 1)];
                input.push_back({static_cast<double>(p), b.freq, b.amp, b.phase, b.time});
            }
            resample_frame(&r, f * frame_step, input);
            while (next_grid_frame(&r, false, &k, &rows) == 1)
                check(k);
        }
        while (next_grid_frame(&r, true, &k, &rows) == 1)
            check(k);
        EXPECT_GT(checked, 30 * partials) << partials;
    }
}

// Counting a series at once gives the sketch that counting its values one
// by one gives, through the roundings that a table past its bound forces:
// the same count, rounding, median and counts by value.
// The middle value, or the mean of the two middle ones, of the values
// finite and above 0; of a rounded sketch, the series' own median to the
// bits the sketch keeps.
TEST(Median, TheMiddleValueOrTheMeanOfTheTwo)
{
    const double nan = NAN;
    struct Case {
        std::vector<double> values;
        double median;
    };
    const std::vector<Case> cases = {
        {{}, 0.0},
        {{0.01}, 0.01},
        {{0.03, 0.01, 0.02}, 0.02},
        {{0.04, 0.01, 0.03, 0.02}, 0.025},
        {{0.05, 0.02, 0.01, 0.02}, 0.02},
        {{nan, -1, 0, 0.03, 0.01}, 0.02},
    };
    for (const Case &c : cases) {
        MedianSketch m;
        for (double v : c.values)
            add_to_median(&m, v);
        EXPECT_DOUBLE_EQ(c.median, sketch_median(&m)) << c.values.size() << " values";
    }
    Random random = {12};
    std::vector<double> values;
    MedianSketch m;
    m.most_values = 4096;
    for (int i = 0; i < 100000; i++) {
        values.push_back(uniform(&random, 0.004, 0.016));
        add_to_median(&m, values.back());
    }
    ASSERT_LT(m.bits, 53);
    std::sort(values.begin(), values.end());
    const double exact = 0.5 * (values[49999] + values[50000]);
    EXPECT_NEAR(exact, sketch_median(&m), exact * std::ldexp(1.0, 1 - m.bits)) << m.bits << " bits";
}

TEST(Median, CountingTogetherMatchesCountingOneByOne)
{
    Random random = {11};
    std::vector<double> values;
    for (int i = 0; i < 300000; i++) {
        const uint64_t kind = below(&random, 100);
        if (kind == 0)
            values.push_back(i % 2 == 0 ? std::nan("") : -1.0);
        else if (kind < 3)
            values.push_back(0.0);
        else if (kind < 30 && !values.empty())
            values.push_back(values.back());   // runs of one value
        else
            values.push_back(uniform(&random, 0.004, 0.016));
    }
    for (size_t batch : {size_t(1), size_t(7), size_t(300), size_t(5000)}) {
        MedianSketch one, together;
        one.most_values = together.most_values = 4096;
        for (double v : values)
            add_to_median(&one, v);
        for (size_t from = 0; from < values.size(); from += batch)
            add_all_to_median(&together, values.data() + from, std::min(batch, values.size() - from));
        EXPECT_EQ(one.total, together.total) << batch;
        EXPECT_EQ(one.bits, together.bits) << batch;
        EXPECT_LT(one.bits, 53) << "the series must round the sketch";
        EXPECT_EQ(sketch_median(&one), sketch_median(&together)) << batch;
        EXPECT_EQ(sketch_counts(one), sketch_counts(together)) << batch;
    }
}

// Long series counted at once, whose keys near the first value are counted
// apart from the table, give the sketch that counting one by one gives:
// series of values of one range, of values spread over every binade (below
// the normal numbers and up to the largest), of a first value far from the
// rest, of ties between keys, and of a range that widens. The median is
// that of the counts by value, taken in order here.
TEST(Median, LongSeriesCountedAtOnceMatchOneByOne)
{
    struct Case {
        const char *name;
        std::function<double(Random *, int)> value;
    };
    const std::vector<Case> cases = {
        {"one range",
         [](Random *random, int) {
             const uint64_t kind = below(random, 100);
             return kind == 0 ? std::nan("") : kind < 3 ? 0.0 : uniform(random, 0.004, 0.016);
         }},
        {"every binade",
         [](Random *random, int) {
             const uint64_t kind = below(random, 10);
             if (kind == 0)
                 return std::ldexp(uniform(random, 0.0, 1.0), -1040);   // below the normal numbers
             if (kind == 1)
                 return std::numeric_limits<double>::max() * uniform(random, 0.5, 1.0);
             if (kind == 2)
                 return -uniform(random, 0.0, 1.0);
             return std::exp(uniform(random, -700.0, 700.0));
         }},
        {"far first value", [](Random *random, int i) { return i == 0 ? 1e10 : uniform(random, 0.009, 0.011); }},
        // New keys all along, so that the table passes its bound again and
        // again while near keys are counted.
        // Values of 21 significant bits, many a tie when rounded to fewer.
        {"ties",
         [](Random *random, int) { return 1.0 + static_cast<double>(below(random, 1 << 20)) * std::ldexp(1.0, -20); }},
        {"widening range",
         [](Random *random, int i) {
             return 0.01 * (1.0 + uniform(random, 0.0, 1.0) * std::ldexp(1.0, -20 + i / 10000));
         }},
    };
    for (const Case &c : cases) {
        Random random = {23};
        std::vector<double> values;
        for (int i = 0; i < 200000; i++)
            values.push_back(c.value(&random, i));
        MedianSketch one;
        one.most_values = 4096;
        for (double v : values)
            add_to_median(&one, v);
        ASSERT_LT(one.bits, 53) << c.name << ": the series must round the sketch";
        const std::map<double, int64_t> counts = sketch_counts(one);
        int64_t counted = 0;
        for (const auto &entry : counts)
            counted += entry.second;
        EXPECT_EQ(one.total, counted) << c.name << ": every value counted once";
        std::vector<double> in_order;
        for (const auto &entry : counts)
            in_order.insert(in_order.end(), static_cast<size_t>(entry.second), entry.first);
        const size_t half = in_order.size() / 2;
        const double median = in_order.size() % 2 == 1 ? in_order[half] : 0.5 * (in_order[half - 1] + in_order[half]);
        EXPECT_EQ(median, sketch_median(&one)) << c.name;
        for (size_t batch : {size_t(4096), size_t(65536), values.size()}) {
            MedianSketch together;
            together.most_values = 4096;
            for (size_t from = 0; from < values.size(); from += batch)
                add_all_to_median(&together, values.data() + from, std::min(batch, values.size() - from));
            EXPECT_EQ(one.total, together.total) << c.name << " " << batch;
            EXPECT_EQ(one.bits, together.bits) << c.name << " " << batch;
            EXPECT_EQ(counts, sketch_counts(together)) << c.name << " " << batch;
            EXPECT_EQ(median, sketch_median(&together)) << c.name << " " << batch;
        }
    }
}

// Matrices read one after another over the bytes of one vector hold each
// its own bytes, whether it is longer or shorter than the one before.
TEST(Scan, MatrixBytesReadOverTheOnesBefore)
{
    SdifBuilder b = sdif_file();
    const std::vector<size_t> counts = {3, 1, 4, 0, 2};
    for (size_t f = 0; f < counts.size(); f++) {
        std::vector<Row> rows;
        for (size_t i = 0; i < counts[f]; i++)
            rows.push_back({100.0f * static_cast<float>(f + 1) + static_cast<float>(i), 0.5f, 0.25f});
        add_frame(b, 0.01 * static_cast<double>(f + 1), rows);
    }
    const Bytes bytes = sdif_bytes(b);
    FILE *over_stream = stream_of(bytes), *fresh_stream = stream_of(bytes);
    SdifScan over, fresh;
    ASSERT_EQ(0, open_sdif_scan(&over, over_stream));
    ASSERT_EQ(0, open_sdif_scan(&fresh, fresh_stream));
    std::vector<unsigned char> held;
    SdifScanFrame frame;
    SdifScanMatrix matrix;
    for (size_t f = 0; f < counts.size(); f++) {
        ASSERT_EQ(1, scan_next_frame(&over, &frame));
        ASSERT_EQ(1, scan_next_matrix(&over, &matrix));
        ASSERT_EQ(0, scan_matrix_bytes_over(&over, &held));
        ASSERT_EQ(1, scan_next_frame(&fresh, &frame));
        ASSERT_EQ(1, scan_next_matrix(&fresh, &matrix));
        std::vector<unsigned char> expected;
        ASSERT_EQ(0, scan_matrix_bytes(&fresh, &expected));
        EXPECT_EQ(16 * counts[f], held.size()) << f;
        EXPECT_EQ(expected, held) << f;
    }
    EXPECT_EQ(0, scan_next_frame(&over, &frame));
    std::fclose(over_stream);
    std::fclose(fresh_stream);
}

// Matrices taken where the scan's own buffer holds them are the bytes a
// plain reading gives, at the same offsets: matrices across the buffer's
// block edges, one larger than a block, and a file cut inside a matrix,
// which fails with the same words.
TEST(Scan, MatrixBytesInPlaceAreTheBytesRead)
{
    SdifBuilder b = sdif_file();
    std::vector<size_t> counts;
    for (size_t f = 0; f < 400; f++)
        counts.push_back(f == 150 ? 70000 : (f * 7919) % 1500);
    for (size_t f = 0; f < counts.size(); f++) {
        std::vector<Row> rows;
        for (size_t i = 0; i < counts[f]; i++)
            rows.push_back({static_cast<float>(f) + static_cast<float>(i) * 1e-3f, 0.5f, 0.25f});
        add_frame(b, 0.01 * static_cast<double>(f + 1), rows);
    }
    const Bytes whole = sdif_bytes(b);
    ASSERT_GT(whole.size(), size_t{4} << 20);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 3 / 4));
    for (const Bytes *bytes : {&whole, &cut}) {
        FILE *place_stream = stream_of(*bytes), *plain_stream = stream_of(*bytes);
        SdifScan place, plain;
        ASSERT_EQ(0, open_sdif_scan(&place, place_stream));
        ASSERT_EQ(0, open_sdif_scan(&plain, plain_stream));
        std::vector<unsigned char> spare, expected;
        SdifScanFrame frame;
        SdifScanMatrix matrix;
        int got_place, got_plain;
        while ((got_plain = scan_next_frame(&plain, &frame)) == 1) {
            ASSERT_EQ(1, scan_next_frame(&place, &frame));
            ASSERT_EQ(1, scan_next_matrix(&plain, &matrix));
            ASSERT_EQ(1, scan_next_matrix(&place, &matrix));
            const unsigned char *data = nullptr;
            expected.clear();
            got_plain = scan_matrix_bytes(&plain, &expected);
            got_place = scan_matrix_bytes_at(&place, &spare, &data);
            ASSERT_EQ(got_plain, got_place);
            EXPECT_EQ(plain.offset, place.offset);
            if (got_plain != 0) {
                EXPECT_EQ(plain.fault, place.fault);
                break;
            }
            if (!expected.empty()) {
                ASSERT_EQ(0, std::memcmp(expected.data(), data, expected.size())) << frame.ordinal;
            }
        }
        if (got_plain >= 0) {
            EXPECT_EQ(got_plain, scan_next_frame(&place, &frame));
        }
        EXPECT_EQ(bytes == &cut, got_plain < 0);
        std::fclose(place_stream);
        std::fclose(plain_stream);
    }
}

TEST(Info, SummaryOfTheFileAndWhatWouldBeDone)
{
    Workspace w(ircam_like_file(partial_order_frames()));
    CliResult r = run_program(SDIFTRACKS_BIN, {"--info", w.in});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(
        "file " + w.in +
            ": SDIF format version 3, standard types version 1, file header of 16 bytes\n"
            "frames: 26 (2 header frames; the other 24 at times 0.010000 to 0.240000 s)\n"
            "  1NVT           1\n"
            "  1TRC          24\n"
            "  1TYP           1\n"
            "streams: 2\n"
            "  stream -1: 2 frames (1NVT 1, 1TYP 1)\n"
            "  stream 0: 24 frames (1TRC 24)\n"
            "matrices: signature, data type, count, columns, rows (least / mean / most)\n"
            "  1NVT  text              1  columns 1  rows 59 / 59.0 / 59\n"
            "  1TRC  float32          24  columns 4  rows 2 / 3.2 / 4\n"
            "  1TYP  text              1  columns 1  rows 89 / 89.0 / 89\n"
            "track frames: stream 0, 24 1TRC, times 0.010000 to 0.240000 s, 78 rows\n"
            "frame times: a regular grid, step 0.010000 s, from 0.010000 s\n"
            "sdiftracks would: keep the 24 track frames as 1TRC frames, rows sorted by frequency (out of order in "
            "24); drop 0 rows of non-finite or non-positive frequency and 0 rows of an equal frequency (the "
            "louder kept)\n"
            "sdiftracks would pass over: 1 1NVT frame, 1 1TYP frame\n",
        r.out);
    EXPECT_TRUE(w.others().empty());

    Workspace rbep(rbep_file());
    r = run_program(SDIFTRACKS_BIN, {"--info", rbep.in});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("\n  RBEP  float64 ")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\nframe times: not a regular grid, steps 0.00")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\nsdiftracks would: resample the RBEP partials on the grid of hop 0.00"))
        << r.out;

    // A file without track frames is described, and would be refused.
    Bytes header_only = sdif_file().bytes;
    Workspace empty(header_only);
    r = run_program(SDIFTRACKS_BIN, {"--info", empty.in});
    EXPECT_EQ(0, r.status);
    EXPECT_NE(std::string::npos, r.out.find("\nframes: 0\n"));
    EXPECT_NE(std::string::npos, r.out.find("\ntrack frames: none\n"));
}

TEST(CommandLine, HelpVersionAndUsageErrors)
{
    CliResult help = run_program(SDIFTRACKS_BIN, {"--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_EQ(0u, help.out.rfind("usage: sdiftracks [--stream ID] [--hop SECONDS] [--min-freq HZ] [--min-amp DB]\n"
                                 "                  IN.sdif OUT.sdif\n",
                                 0));
    EXPECT_EQ("", help.err);
    CliResult version = run_program(SDIFTRACKS_BIN, {"--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ(std::string("sdiftracks ") + TRACKWELD_VERSION + "\n", version.out);
    const std::string more = "\nTry 'sdiftracks --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    std::vector<Case> cases = {
        {{}, "sdiftracks: no SDIF files given"},
        {{"a.sdif"}, "sdiftracks: no output file given"},
        {{"a.sdif", "b.sdif", "c.sdif"}, "sdiftracks: too many file names"},
        {{"-x", "a.sdif", "b.sdif"}, "sdiftracks: unknown option -x"},
        {{"--info"}, "sdiftracks: no SDIF file given"},
        {{"--info", "a.sdif", "b.sdif"}, "sdiftracks: --info takes one SDIF file"},
        {{"--stream"}, "sdiftracks: option --stream needs a stream ID"},
        {{"--stream", "x", "a", "b"}, "sdiftracks: invalid stream ID for --stream: x"},
        {{"--stream", "4294967296", "a", "b"}, "sdiftracks: invalid stream ID for --stream: 4294967296"},
        {{"--hop", "0", "a", "b"}, "sdiftracks: invalid hop for --hop (seconds above 0): 0"},
        {{"--hop=-0.01", "a", "b"}, "sdiftracks: invalid hop for --hop (seconds above 0): -0.01"},
        {{"--hop", "nan", "a", "b"}, "sdiftracks: invalid hop for --hop (seconds above 0): nan"},
        {{"--hop", "0.01s", "a", "b"}, "sdiftracks: invalid hop for --hop (seconds above 0): 0.01s"},
        {{"--min-freq"}, "sdiftracks: option --min-freq needs a frequency in Hz"},
        {{"--min-freq", "-1", "a", "b"}, "sdiftracks: invalid frequency for --min-freq (Hz, at least 0): -1"},
        {{"--min-freq=inf", "a", "b"}, "sdiftracks: invalid frequency for --min-freq (Hz, at least 0): inf"},
        {{"--min-amp"}, "sdiftracks: option --min-amp needs a number of dB"},
        {{"--min-amp", "6", "a", "b"}, "sdiftracks: invalid level for --min-amp (dB, at most 0): 6"},
        {{"--min-amp", "-60dB", "a", "b"}, "sdiftracks: invalid level for --min-amp (dB, at most 0): -60dB"},
    };
    for (const Case &c : cases) {
        CliResult r = run_program(SDIFTRACKS_BIN, c.args);
        EXPECT_EQ(2, r.status) << c.err;
        EXPECT_EQ(c.err + more, r.err);
        EXPECT_EQ("", r.out);
    }
}

TEST(Failures, BrokenInputsSayWhereAndWhyAndLeaveNothing)
{
    Bytes clean = clean_trc_file(sorted_frames(partial_order_frames()));
    // Frame 2 begins after the 16-byte file header and frame 1 (24 + 16 +
    // 4 rows of 16 bytes).
    const size_t frame2 = 16 + 24 + 16 + 64;
    auto with_be32 = [](Bytes b, size_t at, int32_t v) {
        Bytes field;
        put_be32(field, v);
        std::copy(field.begin(), field.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    Bytes cut_frame(clean.begin(), clean.begin() + static_cast<long>(frame2 + 60));
    Bytes cut_header(clean.begin(), clean.begin() + static_cast<long>(frame2 + 10));
    Bytes stray(clean);
    stray.push_back('x');
    // Frame 2's size 8 bytes too large, with 8 bytes of something other
    // than a frame header after its matrix; and 32 bytes too small in a file
    // that ends inside the matrix.
    Bytes large = with_be32(clean, frame2 + 4, 16 + 16 + 64 + 8);
    large.insert(large.begin() + static_cast<long>(frame2 + 8 + 96), 8, 'x');
    Bytes small = with_be32(clean, frame2 + 4, 16 + 16 + 32);
    small.resize(frame2 + 24 + 16 + 40);
    SdifBuilder nvt_only = sdif_file();
    begin_frame(nvt_only, 0.0, 0, 0, "1NVT");
    struct Case {
        const char *name;
        Bytes input;
        std::string err;   // after "sdiftracks: IN: "
    };
    std::vector<Case> cases = {
        {"not SDIF", {'R', 'I', 'F', 'F', 0, 0, 0, 0}, "not an SDIF file: it does not begin with \"SDIF\""},
        {"empty", {}, "not an SDIF file: it does not begin with \"SDIF\""},
        {"header cut", Bytes(clean.begin(), clean.begin() + 10), "the file ends inside the file header"},
        {"header size", with_be32(clean, 4, 12), "bad file header size 12 (a multiple of 8, at least 8)"},
        {"old version", with_be32(clean, 8, 2), "SDIF format version 2 is older than 3"},
        {"frame cut", cut_frame,
         "the file ends inside matrix 1 (1TRC at byte 144) of frame 2 (1TRC at byte 120): frame 2 (1TRC at byte 120) "
         "runs past the end of the file"},
        {"frame header cut", cut_header, "the file ends inside the header of frame 2 (1TRC at byte 120)"},
        {"stray bytes", stray,
         "the file ends inside the header of frame 25 (???? at byte " + std::to_string(clean.size()) + ")"},
        {"frame size too large", large,
         "frame 2 (1TRC at byte 120): its size, 104 bytes, disagrees with its 1 matrices, which end after 96 bytes"},
        {"frame size too small", small,
         "matrix 1 (1TRC at byte 144) of frame 2 (1TRC at byte 120): its 4 rows of 4 columns of 4-byte values need "
         "64 bytes; 32 are left"},
        {"frame size below 16", with_be32(clean, frame2 + 4, 8),
         "frame 2 (1TRC at byte 120): its size, 8 bytes, leaves no room for its time, stream ID and matrix count"},
        {"negative rows", with_be32(clean, frame2 + 24 + 8, -1),
         "matrix 1 (1TRC at byte 144) of frame 2 (1TRC at byte 120): negative row count"},
        {"no room for a matrix", with_be32(clean, frame2 + 20, 2),
         "frame 2 (1TRC at byte 120): its size, 96 bytes, leaves no room for the header of matrix 2"},
        {"unknown data type", with_be32(clean, frame2 + 24 + 4, 0x0303),
         "matrix 1 (1TRC at byte 144) of frame 2 (1TRC at byte 120): data type 0x0303 has no known element size"},
        {"no track frames", sdif_bytes(nvt_only), "no track frames (1TRC, 1HRM or RBEP)"},
        {"no frames", sdif_file().bytes, "no track frames (1TRC, 1HRM or RBEP)"},
    };
    for (const Case &c : cases) {
        Workspace w(c.input);
        CliResult r = w.run();
        EXPECT_EQ(2, r.status) << c.name;
        EXPECT_EQ("sdiftracks: " + w.in + ": " + c.err + "\n", r.err) << c.name;
        EXPECT_EQ("", r.out) << c.name;
        EXPECT_TRUE(w.others().empty()) << c.name;
    }

    Workspace w(clean);
    CliResult missing = run_program(SDIFTRACKS_BIN, {w.dir + "/none.sdif", w.out});
    EXPECT_EQ(2, missing.status);
    EXPECT_EQ("sdiftracks: " + w.dir + "/none.sdif: No such file or directory\n", missing.err);
    CliResult no_dir = run_program(SDIFTRACKS_BIN, {w.in, w.dir + "/none/out.sdif"});
    EXPECT_EQ(2, no_dir.status);
    EXPECT_EQ("sdiftracks: " + w.dir + "/none/out.sdif: cannot create the SDIF file: No such file or directory\n",
              no_dir.err);
    const std::string fifo = w.dir + "/in.fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    CliResult from_fifo = run_program(
        "/bin/sh", {"-c", "cat \"$1\" > \"$2\" & exec \"$0\" \"$2\" \"$3\"", SDIFTRACKS_BIN, w.in, fifo, w.out});
    EXPECT_EQ(2, from_fifo.status);
    EXPECT_EQ("sdiftracks: " + fifo + ": not a regular file (sdiftracks reads its input twice)\n", from_fifo.err);
    fs::remove(fifo);
    CliResult into_dir = run_program(SDIFTRACKS_BIN, {w.in, w.dir});
    EXPECT_EQ(2, into_dir.status);
    EXPECT_EQ("sdiftracks: " + w.dir + ": cannot create the SDIF file: Is a directory\n", into_dir.err);
    EXPECT_TRUE(w.others().empty());
}

TEST(Failures, OutputThatIsTheInputIsRefused)
{
    Bytes clean = clean_trc_file(sorted_frames(partial_order_frames()));
    Workspace w(clean);
    fs::create_symlink(w.in, w.dir + "/link.sdif");
    fs::create_hard_link(w.in, w.dir + "/hard.sdif");
    for (const std::string &out : {w.in, w.dir + "/link.sdif", w.dir + "/hard.sdif", w.dir + "/./in.sdif"}) {
        CliResult r = run_program(SDIFTRACKS_BIN, {w.in, out});
        EXPECT_EQ(2, r.status) << out;
        EXPECT_EQ("sdiftracks: " + out + ": the output would replace the input " + w.in + "\n", r.err);
    }
    EXPECT_EQ(clean, read_file(w.in));
    EXPECT_EQ(2u, w.others().size());   // the two links
}

TEST(Failures, FullDiskLeavesNothing)
{
    // A file-size limit below the output makes every write past it fail.
    Workspace w(rbep_file());
    const std::string limited = "trap '' XFSZ; ulimit -f 1; exec \"$@\"";
    CliResult r = run_program("sh", {"-c", limited, "sh", SDIFTRACKS_BIN, "--hop", "0.001", w.in, w.out});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(0u, r.err.rfind("sdiftracks: " + w.out + ": write error: File too large\n", 0)) << r.err;
    EXPECT_TRUE(w.others().empty());
}

namespace
{

// Runs sdiftracks in-process on input; "" when it ends as it must: status 0
// with an output of the converter's layout, or 2 with one line on standard
// error and nothing left.
std::string judge(const Bytes &input, const std::string &dir, const std::vector<std::string> &options)
{
    const std::string in = dir + "/in.sdif", out = dir + "/out.sdif";
    write_file(in, input);
    std::vector<std::string> args = options;
    args.insert(args.end(), {in, out});
    CliResult r = run_in_process(run_sdiftracks, "sdiftracks", args);
    int status = r.status;
    const std::string &err = r.err;
    size_t files = names_in_dir(dir).size();
    std::string fault;
    if (status == 0) {
        if (!err.empty())
            fault = "status 0 with " + err;
        else if (files != 2)
            fault = "status 0 without exactly the output beside the input";
        else
            fault = layout_fault(read_file(out));
    } else if (status == 2) {
        if (err.rfind("sdiftracks: " + in + ": ", 0) != 0 || err.find('\n') != err.size() - 1)
            fault = "status 2 with " + err;
        else if (files != 1)
            fault = "status 2 left files beside the input";
    } else {
        fault = "status " + std::to_string(status);
    }
    fs::remove(out);
    return fault;
}

void expect_clean_sweep(const Bytes &base, const std::vector<std::string> &options, unsigned seed)
{
    TempDir tmp;
    const std::string &dir = tmp.path;
    std::vector<std::string> faults;
    // Every cut in the first 512 bytes, then every seventh, which meets
    // every place of every frame and matrix header.
    for (size_t n = 0; n < base.size() && faults.size() < 5; n += n < 512 ? 1 : 7) {
        std::string fault = judge(Bytes(base.begin(), base.begin() + static_cast<long>(n)), dir, options);
        if (!fault.empty())
            faults.push_back("cut at " + std::to_string(n) + ": " + fault);
    }
    Random random = {seed};
    const int32_t extremes[] = {0, -1, 1, 0x7fffffff, static_cast<int32_t>(0x80000000u), 0x7ff00000, 0x40000000};
    for (int i = 0; i < 400 && faults.size() < 5; i++) {
        Bytes damaged = base;
        size_t at = below(&random, base.size());
        if (i % 2 == 0) {
            damaged[at] = static_cast<unsigned char>(below(&random, 256));
        } else {
            at = std::min(at / 4 * 4, base.size() - 4);
            Bytes field;
            put_be32(field, extremes[static_cast<size_t>(i / 2) % 7]);
            std::copy(field.begin(), field.end(), damaged.begin() + static_cast<long>(at));
        }
        std::string fault = judge(damaged, dir, options);
        if (!fault.empty())
            faults.push_back("damaged at " + std::to_string(at) + ": " + fault);
    }
    for (const std::string &f : faults)
        ADD_FAILURE() << f;
}

}   // namespace

// Every truncation and seeded corruption of each fixture.
TEST(Sweep, Clean1trc)
{
    expect_clean_sweep(clean_trc_file(sorted_frames(partial_order_frames())), {}, 1);
}
TEST(Sweep, IrcamLike)
{
    expect_clean_sweep(ircam_like_file(partial_order_frames()), {}, 2);
}
TEST(Sweep, Hrm)
{
    expect_clean_sweep(hrm_file(partial_order_frames()), {}, 3);
}
TEST(Sweep, TwoStreams)
{
    expect_clean_sweep(two_stream_file(), {"--stream", "5"}, 4);
}
TEST(Sweep, Rbep)
{
    expect_clean_sweep(rbep_file(), {}, 5);
}
TEST(Sweep, IrcamLikeResampled)
{
    expect_clean_sweep(ircam_like_file(partial_order_frames()), {"--hop", "0.003"}, 6);
}
TEST(Sweep, GappedGrid)
{
    expect_clean_sweep(gapped_grid_file(), {}, 7);
}
TEST(Sweep, GridFromZero)
{
    expect_clean_sweep(grid_from_zero_file(), {}, 8);
}
TEST(Sweep, Float32Sized)
{
    expect_clean_sweep(float32_sized_file(), {}, 9);
}
TEST(Sweep, ChordSequence)
{
    expect_clean_sweep(chord_sequence_file(), {}, 10);
}
TEST(Sweep, LowRowsWithFloors)
{
    expect_clean_sweep(low_rows_file(), {"--min-freq", "20", "--min-amp", "-60"}, 11);
}

// Rendered with mqsynth's cubic phase, the MQ file converted from the
// resampled RBEP fixture matches the known sinusoids: over the interior
// (away from the ends of the file and from every partial's birth and death,
// which the MQ file ramps over one record), to 40 dB or better.
TEST(Resampling, RbepRenderedMatchesTheAnalyticSignal)
{
    Workspace w(rbep_file());
    CliResult r = w.run();
    ASSERT_EQ(0, r.status) << r.err;
    const std::string head = w.dir + "/in.head", mq = w.dir + "/out.mq", wav = w.dir + "/out.wav";
    write_file(head, head_bytes(default_head()));
    CliResult converted = run_trackweld({w.out, head, mq});
    ASSERT_EQ(0, converted.status) << converted.err;
    EXPECT_EQ(std::string::npos, converted.out.find("WARNING"));
    CliResult rendered = run_program(MQSYNTH_BIN, {"--phase", mq, wav});
    ASSERT_EQ(0, rendered.status) << rendered.err;

    SF_INFO info = {};
    SNDFILE *file = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(nullptr, file) << sf_strerror(nullptr);
    ASSERT_EQ(1, info.channels);
    std::vector<double> samples(static_cast<size_t>(info.frames));
    ASSERT_EQ(info.frames, sf_read_double(file, samples.data(), info.frames));
    sf_close(file);

    const double hop = read_frames(read_file(w.out)).at(0).time;
    const double last = read_frames(read_file(w.out)).back().time;
    std::vector<KnownPartial> partials = known_partials();
    double signal = 0, error = 0;
    size_t compared = 0;
    for (size_t n = 0; n < samples.size(); n++) {
        const double t = static_cast<double>(n) / info.samplerate;
        bool interior = t >= 3 * hop && t <= last - 2 * hop;
        double expected = 0;
        for (const KnownPartial &p : partials) {
            if (std::fabs(t - p.start) < 2 * hop || std::fabs(t - p.end) < 2 * hop)
                interior = false;
            if (t < p.start || t > p.end)
                continue;
            double freq, amp, phase;
            known_partial_at(p, t, &freq, &amp, &phase);
            expected += amp * std::cos(phase);
        }
        if (!interior)
            continue;
        signal += expected * expected;
        error += (samples[n] - expected) * (samples[n] - expected);
        compared++;
    }
    ASSERT_GT(compared, samples.size() / 3);
    const double snr = 10 * std::log10(signal / error);
    std::printf("RBEP through sdiftracks, trackweld and mqsynth --phase: %.1f dB over %zu samples of the interior\n",
                snr, compared);
    EXPECT_GE(snr, 40.0);
}

TEST(Resampling, GapsEndPartialsAndBackwardBreakpointsAreDropped)
{
    // Frame-based input: partial 1 missing from the third frame has ended,
    // and its index in the fourth begins another partial; nothing bridges
    // the gap.
    Workspace frames(clean_trc_file({{0.01, {{1, 100, 0.5, 0}, {2, 300, 0.5, 0}}},
                                     {0.02, {{1, 100, 0.5, 0}, {2, 300, 0.5, 0}}},
                                     {0.03, {{2, 300, 0.5, 0}}},
                                     {0.04, {{1, 100, 0.5, 0}, {2, 300, 0.5, 0}}}}));
    CliResult r = frames.run({"--hop", "0.005"});
    ASSERT_EQ(0, r.status) << r.err;
    std::vector<ReadFrame> out = read_frames(read_file(frames.out));
    ASSERT_EQ(8u, out.size());
    const size_t expected_rows[] = {0, 2, 2, 2, 1, 1, 1, 2};   // 5 ms to 40 ms
    for (size_t k = 0; k < out.size(); k++)
        EXPECT_EQ(expected_rows[k], out[k].rows.size()) << k;

    // Breakpoint-based input: a breakpoint not after its partial's last and
    // one of no usable frequency are dropped and counted.
    FILE *f = std::tmpfile();
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, write_sdif_file_header(f));
    const double rows[4][6] = {
        {1, 200, 0.5, 0, 0, 0.0}, {1, 200, 0.5, 0, 0, 0.0}, {1, 200, 0.5, 0, 0, -0.015}, {1, -200, 0.5, 0, 0, 0.0}};
    const double times[4] = {0.01, 0.02, 0.03, 0.04};
    for (int i = 0; i < 4; i++) {
        SdifMatrixOut m = {"RBEP", 0x0008, 1, 6, rows[i]};
        ASSERT_EQ(0, write_sdif_frame(f, "RBEP", times[i], 0, &m, 1));
    }
    Bytes rbep = stream_bytes(f);
    std::fclose(f);
    Workspace breakpoints(rbep);
    r = breakpoints.run({"--hop", "0.005"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos,
              r.out.find("\ndropped: 1 breakpoint of non-finite values or non-positive frequency, "
                         "1 breakpoint not after the last of its partial\n"))
        << r.out;
    EXPECT_EQ(4u, read_frames(read_file(breakpoints.out)).size());   // 5 ms (empty), 10, 15, 20 ms
}

// The grid fit: each time within 1 % of the step of a point t0 + j x step,
// j rising, points missing anywhere (the first step too); the step and the
// grid points found.
TEST(GridFit, TimesWithinOnePercentOfTheStepLieOnTheGrid)
{
    const double h = 256.0 / 44100.0, t0 = 0.37;
    struct Case {
        const char *name;
        std::vector<double> points;   // grid points, as multiples of h after t0
        std::vector<double> offsets;  // of each time, as a share of h
        bool found;
    };
    std::vector<double> many, hundred, gapped;
    for (int j = 0; j < 3000; j++)
        if (j % 100 < 70)
            many.push_back(j);
    for (int j = 0; j <= 100; j++)
        hundred.push_back(j);
    for (int j = 0; j <= 1000; j++)
        if (j < 5 || j >= 30)
            gapped.push_back(j);
    // The later times hold the step to 1e-4 of it and less: a time early
    // on is off its point by what it was moved, give or take that.
    const std::vector<Case> cases = {
        {"whole", {0, 1, 2, 3, 4, 5}, {}, true},
        {"gaps", {0, 1, 2, 17, 18, 19, 40}, {}, true},
        {"first step a gap", {0, 15, 16, 17, 18, 19}, {}, true},
        {"0.9 % off", {0, 1, 2, 3, 4}, {0, 0.009, -0.009, 0.009, 0}, true},
        {"0.95 % off early", hundred, {0, 0, 0.0095}, true},
        {"1.05 % off early", hundred, {0, 0, 0.0105}, false},
        {"0.95 % off after a gap", gapped, {0, 0, 0, 0, 0, -0.0095}, true},
        {"1.05 % off after a gap", gapped, {0, 0, 0, 0, 0, -0.0105}, false},
        {"half a step", {0, 1, 2, 2.5, 3, 4}, {}, false},
        {"a time twice", {0, 1, 1, 2}, {}, false},
        {"falling", {0, 2, 1, 3}, {}, false},
        {"two times on one point", {0, 1, 2, 2.005, 3, 4, 5}, {}, false},
        {"long, with a gap in every 100 points", many, {}, true},
    };
    for (const Case &c : cases) {
        GridFit fit;
        for (size_t i = 0; i < c.points.size(); i++)
            add_grid_time(&fit, t0 + (c.points[i] + (i < c.offsets.size() ? c.offsets[i] : 0.0)) * h);
        finish_grid_fit(&fit);
        EXPECT_EQ(c.found, grid_found(&fit)) << c.name;
        if (!c.found || !grid_found(&fit))
            continue;
        const double step = grid_step(&fit);
        EXPECT_NEAR(h, step, 2e-3 * h / c.points.back()) << c.name;
        for (size_t i = 0; i < c.points.size(); i++)
            EXPECT_EQ(static_cast<int64_t>(c.points[i]), grid_point(&fit, step, t0 + c.points[i] * h)) << c.name;
    }
    GridFit single;
    add_grid_time(&single, 0.5);
    finish_grid_fit(&single);
    EXPECT_FALSE(grid_found(&single));
}

// Chord frames: END before BEG, so an index may end and begin again in one
// frame; rows of a partial already sounding, indices begun without a row
// and frames out of time order are counted and passed over.
TEST(ChordGrid, EndsBeforeBeginsAndCountsWhatItPassesOver)
{
    ChordGrid g;
    start_chord_grid(&g, 0.1, 4);
    std::vector<OutRow> rows;
    int64_t k;
    ASSERT_TRUE(chord_frame_in_order(&g, 0.1));
    take_chord_frame(&g, 0.1, {1, 2}, {}, {{1, 100, 0.5, 0, 0}});
    EXPECT_EQ(1, g.counts.without_values);   // index 2
    ASSERT_EQ(1, next_chord_grid_frame(&g, 0.25, false, &k, &rows));
    EXPECT_EQ(1, k);
    ASSERT_EQ(1u, rows.size());
    ASSERT_EQ(1, next_chord_grid_frame(&g, 0.25, false, &k, &rows));
    EXPECT_EQ(2, k);
    EXPECT_FLOAT_EQ(static_cast<float>(std::remainder(2 * PI * 100 * 0.1, 2 * PI)), rows[0].phase);
    EXPECT_EQ(0, next_chord_grid_frame(&g, 0.25, false, &k, &rows));
    EXPECT_FALSE(chord_frame_in_order(&g, 0.05));
    ASSERT_TRUE(chord_frame_in_order(&g, 0.25));
    take_chord_frame(&g, 0.25, {1}, {1}, {{1, 200, 0.5, 1.0, 0}, {1, 300, 0.5, 0, 0}});
    EXPECT_EQ(1, g.counts.sounding);
    EXPECT_EQ(1, g.counts.out_of_order);
    ASSERT_EQ(1, next_chord_grid_frame(&g, 0.0, true, &k, &rows));
    EXPECT_EQ(3, k);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(200.0f, rows[0].freq);
    EXPECT_FLOAT_EQ(static_cast<float>(std::remainder(1.0 + 2 * PI * 200 * 0.05, 2 * PI)), rows[0].phase);
    EXPECT_EQ(1, next_chord_grid_frame(&g, 0.0, true, &k, &rows));
    EXPECT_EQ(0, next_chord_grid_frame(&g, 0.0, true, &k, &rows));
    EXPECT_EQ(2, g.counts.chords);
    EXPECT_EQ(2, g.counts.partials);
}

namespace
{

// A marker of a chord sequence's stream.
ChordFixtureFrame marker_at(double time, int32_t stream_id = 0)
{
    ChordFixtureFrame m = {time, {}, {}, {}};
    m.stream_id = stream_id;
    return m;
}

}   // namespace

// The partials of a chord sequence sound up to its last frame, and a marker
// of its stream after its first chord frame is a frame: they are held to
// its time. Markers before the first chord or of another stream are passed
// over.
TEST(ChordSequences, AMarkerOfTheirStreamHoldsThePartialsToItsTime)
{
    Workspace w(chord_fixture_file({marker_at(0.0), chord_of(0.001, 2), marker_at(3.0, 1), marker_at(5.0)}));
    CliResult r = w.run();
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(w.in +
                  ": 2 1MRK frames of stream 0, a chord sequence of 1 chords and 2 partials, given on the grid of "
                  "hop 0.010000 s\npassed over: 2 1MRK frames\ndropped: nothing\nwrote " +
                  w.out + ": 500 1TRC frames, 1000 rows\n",
              r.out);
    std::vector<ReadFrame> out = read_frames(read_file(w.out));
    ASSERT_EQ(500u, out.size());
    EXPECT_NEAR(5.0, out.back().time, 1e-12);
    for (const ReadFrame &f : out)
        ASSERT_EQ((std::vector<double>{1, 2}), (std::vector<double>{f.rows.at(0)[0], f.rows.at(1)[0]})) << f.time;
    CliResult info = run_program(SDIFTRACKS_BIN, {"--info", w.in});
    EXPECT_NE(std::string::npos,
              info.out.find("\nchord sequence: stream 0, 2 1MRK frames, 1 chord of 2 partials, times 0.001000 to "
                            "5.000000 s\n"))
        << info.out;
}

// A run that read rows but can write none fails, with nothing written and
// the old output as it was: a grid that begins after the input's end, a
// grid none of whose points a partial sounds at, every row dropped.
TEST(ChordSequences, ARunThatCanWriteNoRowFailsAndKeepsTheOldOutput)
{
    const Bytes clean = clean_trc_file(sorted_frames(partial_order_frames()));
    ChordFixtureFrame ending = {0.005, {}, {1}, {}};
    struct Case {
        const char *name;
        Bytes input;
        std::vector<std::string> args;
        std::string err;   // after "sdiftracks: IN: nothing to write: "
    };
    const std::string early = "the grid of hop 0.01 s begins at 0.01 s, after its last frame at 0.001 s";
    const std::vector<Case> cases = {
        {"a chord before the first grid point", chord_fixture_file({chord_of(0.001, 1)}), {}, early},
        {"2000 partials before it", chord_fixture_file({chord_of(0.001, 2000)}), {}, early},
        {"a chord far before 0",
         chord_fixture_file({chord_of(-1e300, 1)}),
         {},
         "the grid of hop 0.01 s begins at 0.01 s, after its last frame at -1e+300 s"},
        {"a marker of another stream after them", chord_fixture_file({chord_of(0.001, 3), marker_at(5.0, 1)}), {},
         early},
        {"a partial ended before the first grid point",
         chord_fixture_file({chord_of(0.001, 1), ending, marker_at(1.0)}),
         {},
         "no row is left on the grid of hop 0.01 s of the 1 read (dropped: nothing)"},
        {"--hop beyond the last breakpoint",
         clean,
         {"--hop", "0.5"},
         "the grid of hop 0.5 s begins at 0.5 s, after its latest breakpoint at 0.24 s"},
        {"every row below --min-freq",
         clean,
         {"--min-freq", "5000"},
         "no row is left of the 78 read (dropped: 78 rows below --min-freq 5000 Hz)"},
        {"every row of no usable frequency",
         clean_trc_file({{0.01, {{1, 0, 0.5, 0}, {2, -3, 0.5, 0}}}, {0.02, {{1, NAN, 0.5, 0}}}}),
         {},
         "no row is left of the 3 read (dropped: 3 rows of non-finite or non-positive frequency)"},
    };
    const Bytes old = {'o', 'l', 'd'};
    for (const Case &c : cases) {
        Workspace w(c.input);
        write_file(w.out, old);
        CliResult r = w.run(c.args);
        EXPECT_EQ(2, r.status) << c.name;
        EXPECT_EQ("sdiftracks: " + w.in + ": nothing to write: " + c.err + "\n", r.err) << c.name;
        EXPECT_EQ("", r.out) << c.name;
        EXPECT_EQ(old, read_file(w.out)) << c.name;
        EXPECT_EQ(std::vector<std::string>{"out.sdif"}, w.others()) << c.name;
    }
    // --info says so.
    Workspace w(cases[0].input);
    CliResult info = run_program(SDIFTRACKS_BIN, {"--info", w.in});
    EXPECT_EQ(0, info.status);
    EXPECT_NE(std::string::npos, info.out.find("\nsdiftracks would refuse it: nothing to write: " + early + "\n"))
        << info.out;
}

// In a file of track frames, chord frames and markers are passed over, each
// counted once, whether the frames are kept or resampled, and by --info.
TEST(ChordSequences, ChordFramesInATrackFileArePassedOverOnce)
{
    Bytes file = clean_trc_file(sorted_frames(partial_order_frames()));
    const Bytes chords = chord_fixture_file({chord_of(0.05, 2), marker_at(0.07)});
    file.insert(file.end(), chords.begin() + 16, chords.end());
    for (const std::vector<std::string> &args : {std::vector<std::string>{}, {"--hop", "0.005"}}) {
        Workspace w(file);
        CliResult r = w.run(args);
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.out.find("\npassed over: 2 1MRK frames\n")) << r.out;
    }
    Workspace w(file);
    CliResult info = run_program(SDIFTRACKS_BIN, {"--info", w.in});
    EXPECT_NE(std::string::npos, info.out.find("\nsdiftracks would pass over: 2 1MRK frames\n")) << info.out;
}

// The room asked of the disk before writing is the output's size or a
// little more: the bound of each kind of output against the file written.
TEST(OutputBound, NearTheSizeOfTheOutputWritten)
{
    struct Case {
        const char *name;
        Bytes input;
        std::vector<std::string> args;
        double most;   // the bound over the size, at most
    };
    const std::vector<Case> cases = {
        {"kept", ircam_like_file(partial_order_frames()), {}, 1.0},
        {"kept with rows dropped", low_rows_file(), {"--min-freq", "20"}, 1.5},   // 2 rows of 5 dropped
        {"kept on a grid with points missing", gapped_grid_file(), {}, 1.0},
        {"a chord sequence", chord_sequence_file(), {}, 1.01},   // the last grid frame empty
        {"a chord sequence held to a marker", chord_fixture_file({chord_of(0.001, 20), marker_at(2.0)}), {}, 1.001},
        {"a chord sequence on a grid of --hop", chord_sequence_file(), {"--hop", "0.0007"}, 1.001},
        {"resampled RBEP", rbep_file(), {}, 1.5},
        {"resampled at --hop", ircam_like_file(partial_order_frames()), {"--hop", "0.003"}, 1.5},
    };
    for (const Case &c : cases) {
        TempDir tmp;
        const std::string in = tmp / "in.sdif", out = tmp / "out.sdif";
        write_file(in, c.input);
        std::vector<std::string> words = {"sdiftracks"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        words.insert(words.end(), {in, out});
        std::vector<char *> argv;
        for (std::string &word : words)
            argv.push_back(&word[0]);
        TracksOptions options;
        ASSERT_EQ(0, parse_tracks_options(static_cast<int>(argv.size()), argv.data(), &options, stderr)) << c.name;
        FILE *stream = std::fopen(in.c_str(), "rb");
        ASSERT_NE(nullptr, stream);
        InputSurvey survey;
        TracksPlan plan;
        std::string fault;
        const int surveyed = survey_input(stream, &options, true, &survey, &fault);
        std::fclose(stream);
        ASSERT_EQ(0, surveyed) << c.name << ": " << fault;
        ASSERT_EQ(0, plan_tracks(&survey, &options, &plan, &fault)) << c.name << ": " << fault;
        const double bound = output_size_bound(&survey, &plan);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {in, out});
        CliResult r = run_in_process(run_sdiftracks, "sdiftracks", args);
        ASSERT_EQ(0, r.status) << c.name << ": " << r.err;
        const double size = static_cast<double>(fs::file_size(out));
        EXPECT_LE(size, bound) << c.name;
        EXPECT_LE(bound, c.most * size) << c.name;
        std::printf("%-36s output %9.0f bytes, bound %9.0f (%.3f)\n", c.name, size, bound, bound / size);
    }
}

TEST(IndexTable, AgreesWithAMapThroughPutsErasesAndGrowth)
{
    // Whole numbers, their negatives, 0 and -0 (one key), fractions and
    // numbers that differ only in their last bits, put, overwritten and
    // erased at random over a small range so that clusters form, grow and
    // are shifted back into the holes erasing leaves.
    std::vector<double> keys = {0.0, -0.0, 1e-300, 0.5, 1.0 + 1e-15};
    for (int i = 1; i < 200; i++) {
        keys.push_back(i);
        keys.push_back(-i);
        keys.push_back(std::ldexp(1.0 + i * 0x1p-52, -7));
    }
    Random random = {11};
    IndexTable table;
    std::map<double, int64_t> reference;
    for (int op = 0; op < 200000; op++) {
        const double key = keys[below(&random, keys.size())];
        const double what = uniform(&random, 0.0, 1.0);
        if (what < 0.45) {
            index_table_put(&table, key, op);
            reference[key] = op;
        } else if (what < 0.9) {
            index_table_erase(&table, key);
            reference.erase(key);
        } else if (what < 0.9001) {
            index_table_clear(&table, 10);
            reference.clear();
        }
        const int64_t *found = index_table_find(&table, key);
        auto expected = reference.find(key);
        ASSERT_EQ(expected != reference.end(), found != nullptr) << op << " " << key;
        if (found != nullptr) {
            ASSERT_EQ(expected->second, *found) << op;
        }
        ASSERT_EQ(reference.size(), table.count) << op;
    }
    for (const auto &entry : reference) {
        const int64_t *found = index_table_find(&table, entry.first);
        ASSERT_NE(nullptr, found) << entry.first;
        EXPECT_EQ(entry.second, *found);
    }
}

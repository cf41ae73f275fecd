// The field's files: the shapes of SDIF file that analysis programs leave
// (tests/fixtures/field, made by support/field_fixtures) through sdiftracks
// --info and conversion, then trackweld and mqsynth, each rendering
// measured against the signal the fixture was made from; mqsynth's default
// phase rule and mqdump's figure for it on MQ files whose phases fit or do
// not; and every cut and seeded corruption of those MQ files.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mqdump/mqdump.h"
#include "mqsynth/mqsynth.h"
#include "sdif/sdif_scan.h"
#include "support/cli_runner.h"
#include "support/field_fixtures.h"
#include "support/fixture_builder.h"
#include "support/in_process.h"
#include "support/mq_builder.h"
#include "support/mq_records.h"
#include "support/split_mix.h"
#include "support/temp_dir.h"
#include "support/track_fixtures.h"

namespace
{

// FIXTURE_DIR is a string literal joined at compile time, and the trailing slash lets a fixture's
// name be appended with a plain +.
const std::string FIELD = FIXTURE_DIR "/field/";
const double TWO_PI = 6.283185307179586;

CliResult sdiftracks(const std::vector<std::string> &args)
{
    return run_program(SDIFTRACKS_BIN, args);
}

// The frames of an SDIF file: time and rows of four values.
struct ReadFrame {
    double time;
    std::vector<std::vector<double>> rows;
};
// Both loops stop at a return other than 1, so a scan that fails midway looks like one that ended:
// the caller gets the frames read so far. The frame counts asserted in the tests are what show a
// short read.
std::vector<ReadFrame> read_frames(const Bytes &bytes)
{
    std::vector<ReadFrame> frames;
    FILE *f = stream_of(bytes);
    SdifScan scan;
    EXPECT_EQ(0, open_sdif_scan(&scan, f));
    SdifScanFrame frame;
    while (scan_next_frame(&scan, &frame) == 1) {
        ReadFrame r = {frame.time, {}};
        SdifScanMatrix m;
        while (scan_next_matrix(&scan, &m) == 1) {
            std::vector<double> values;
            // Rows come from float32 matrices read as four columns. A matrix of another type adds
            // nothing, so a frame may come back with no rows. The bound i + 4 <= size keeps a
            // trailing incomplete row from being read past the end.
            if (m.data_type == SDIF_FLOAT32 && scan_matrix_values(&scan, 4, &values) == 0)
                for (size_t i = 0; i + 4 <= values.size(); i += 4)
                    r.rows.push_back({values[i], values[i + 1], values[i + 2], values[i + 3]});
        }
        // A frame without rows is kept too, since the gap tests count empty frames and look at
        // their times.
        frames.push_back(r);
    }
    std::fclose(f);
    return frames;
}

// Opens a sound with libsndfile and reads it as doubles. On a file that cannot be opened the test
// is marked failed, the result is empty and *rate keeps its old value. The buffer has one value a
// frame, so the sound must be mono.
std::vector<double> read_samples(const std::string &path, int *rate)
{
    SF_INFO info = {};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::vector<double> samples(static_cast<size_t>(info.frames));
    EXPECT_EQ(info.frames, sf_read_double(file, samples.data(), info.frames));
    sf_close(file);
    *rate = info.samplerate;
    return samples;
}

// A fixture taken through sdiftracks (with options), trackweld (the default
// head file) and mqsynth (with its options): every step's output.
struct Pipeline {
    // The directory belongs to the pipeline, so a test can name p.dir / "out.sdif" in the text it
    // expects for as long as the Pipeline lives. The rate stays 0 until the sound has been read.
    TempDir dir;
    CliResult tracks, converted, rendered;
    Bytes sdif, mq;
    std::vector<double> samples;
    int rate = 0;
};
// Fills *p rather than returning it, because ASSERT_EQ needs a function that returns void. A
// failed ASSERT_EQ leaves this function alone: the caller's test runs on, with the fields of the
// later steps still empty.
void run_pipeline(Pipeline *p, const std::string &fixture, const std::vector<std::string> &options = {},
                  const std::vector<std::string> &synth_options = {})
{
    // Options go before the two file names, here and for mqsynth below.
    std::vector<std::string> args = options;
    args.insert(args.end(), {FIELD + fixture, p->dir / "out.sdif"});
    p->tracks = sdiftracks(args);
    ASSERT_EQ(0, p->tracks.status) << p->tracks.err;
    p->sdif = read_file(p->dir / "out.sdif");
    // The tests later find header fields and records in p->mq by passing default_head() again, so
    // the head written here must stay the same one.
    write_file(p->dir / "in.head", head_bytes(default_head()));
    p->converted = run_trackweld({p->dir / "out.sdif", p->dir / "in.head", p->dir / "out.mq"});
    ASSERT_EQ(0, p->converted.status) << p->converted.out << p->converted.err;
    p->mq = read_file(p->dir / "out.mq");
    std::vector<std::string> synth = synth_options;
    synth.insert(synth.end(), {p->dir / "out.mq", p->dir / "out.wav"});
    p->rendered = run_program(MQSYNTH_BIN, synth);
    ASSERT_EQ(0, p->rendered.status) << p->rendered.err;
    p->samples = read_samples(p->dir / "out.wav", &p->rate);
}

// Signal-to-error ratio in dB of samples against signal(t) over the times
// inside (from, to) farther than margin from every edge given.
double snr_db(const std::vector<double> &samples, int rate, const std::function<double(double)> &signal,
              double from, double to, const std::vector<double> &edges, double margin)
{
    // Both sums run over the same samples, so their ratio does not depend on how many were kept.
    // An error of a hundredth of the signal's amplitude gives a power ratio of 10000, or 40 dB,
    // the floor most tests here ask for.
    double power = 0, error = 0;
    for (size_t n = 0; n < samples.size(); n++) {
        // Sample 0 is taken as t = 0, so the signal passed in must be on the sound's own clock,
        // with any shift already applied.
        const double t = static_cast<double>(n) / rate;
        bool inside = t > from && t < to;
        for (double e : edges)
            inside = inside && std::fabs(t - e) > margin;
        if (!inside)
            continue;
        const double expected = signal(t);
        power += expected * expected;
        error += (samples[n] - expected) * (samples[n] - expected);
    }
    // An exact match divides by zero and gives infinity, which passes a lower bound. If no sample
    // lies in the window the result is 0 / 0, a NaN, and EXPECT_GE fails on it, so an empty window
    // cannot pass unseen.
    return 10 * std::log10(power / error);
}

// Gives each tone's start and end, in no sorted order and with repeats where one tone ends as
// another starts; snr_db checks each edge by itself, so neither matters.
std::vector<double> tone_edges(const std::vector<HeldTone> &tones)
{
    std::vector<double> edges;
    for (const HeldTone &t : tones)
        edges.insert(edges.end(), {t.start, t.end});
    return edges;
}

// Returns what --info prints, after checking for status 0 and a silent standard error. The checks
// are EXPECTs because the function returns a value, so a failing run still hands its text on to be
// compared.
std::string info_of(const std::string &fixture)
{
    CliResult r = sdiftracks({"--info", FIELD + fixture});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    return r.out;
}

}   // namespace

// The committed files are what the builders make; TRACKWELD_WRITE_FIELD=1
// writes them afresh (only for an intended change).
TEST(FieldFixtures, CommittedFilesAreTheBuildersOwn)
{
    // Just the value "1" turns writing on; an unset variable or another value leaves the files
    // alone.
    const char *write = std::getenv("TRACKWELD_WRITE_FIELD");
    for (const FieldFixture &f : field_fixtures()) {
        if (write != nullptr && std::string(write) == "1")
            write_file(FIELD + f.name, f.bytes);
        // In a writing run this compares the bytes just written, so it then shows that the write
        // took effect rather than that the old file matched.
        EXPECT_EQ(f.bytes, read_file(FIELD + f.name)) << f.name;
    }
}

// Pm2's grid with the frames of a silence left out: kept, with an empty
// frame at each missing point, so that the converter's frame_period is the
// step and no track bridges the silence.
TEST(GappedGrid, EmptyFramesFillTheGapAndTracksEndThere)
{
    const std::string in = FIELD + "gapped_grid.sdif";
    // The figures hang together: 85 frames of 2 rows are 170 rows, and the last time, 0.580499 s,
    // is 100 steps of 0.005805 s, so the grid has 100 points, of which 100 - 85 = 15 are missing.
    EXPECT_EQ("file " + in +
                  ": SDIF format version 3, standard types version 1, file header of 16 bytes\n"
                  "frames: 85, times 0.005805 to 0.580499 s\n"
                  "  1TRC          85\n"
                  "streams: 1\n"
                  "  stream 0: 85 frames (1TRC 85)\n"
                  "matrices: signature, data type, count, columns, rows (least / mean / most)\n"
                  "  1TRC  float32          85  columns 4  rows 2 / 2.0 / 2\n"
                  "track frames: stream 0, 85 1TRC, times 0.005805 to 0.580499 s, 170 rows\n"
                  "frame times: a regular grid, step 0.005805 s, from 0.005805 s, 15 points missing\n"
                  "sdiftracks would: keep the 85 track frames as 1TRC frames on the grid of step 0.005805 s from "
                  "0.005805 s, adding 15 empty frames at missing grid points, rows sorted by frequency; drop 0 rows of "
                  "non-finite or non-positive frequency and 0 rows of an equal frequency (the louder kept)\n"
                  "sdiftracks would pass over: nothing\n",
              info_of("gapped_grid.sdif"));

    Pipeline p;
    run_pipeline(&p, "gapped_grid.sdif");
    // The / that joins a path binds tighter than the +, so p.dir / "out.sdif" is a whole path
    // before it is added to the text.
    EXPECT_EQ(in +
                  ": 85 1TRC frames of stream 0 kept on the grid of step 0.005805 s, 15 empty frames added at missing "
                  "grid points, rows sorted by frequency in 0 of them\n"
                  "passed over: nothing\n"
                  "dropped: nothing\n"
                  "wrote " +
                  p.dir / "out.sdif" + ": 100 1TRC frames, 170 rows\n",
              p.tracks.out);
    std::vector<ReadFrame> frames = read_frames(p.sdif);
    ASSERT_EQ(100u, frames.size());
    for (size_t k = 0; k < frames.size(); k++) {
        // Frame k stands at (k + 1) steps, as the grid starts one step in. The 15 empty frames are
        // k = 40 to 54, the grid points 41 to 55.
        EXPECT_NEAR(static_cast<double>(k + 1) * PM2_STEP, frames[k].time, 1e-12) << k;
        EXPECT_EQ(k >= 40 && k < 55 ? 0u : 2u, frames[k].rows.size()) << k;
    }
    // The step is narrowed to float before comparing, as the value read from the head has float
    // precision.
    EXPECT_FLOAT_EQ(static_cast<float>(PM2_STEP), header_value(p.mq, default_head(), 6));
    // Every link joins peaks of one note's frequency: none from 314 to 369 Hz.
    std::vector<FrameRecord> records = frame_records(p.mq, mq_header_length(default_head()));
    expect_sound_links(records);
    size_t links = 0;
    // Stopping one short leaves out the last record, which has no next record to link to. Writing
    // it as k + 1 < size also keeps an empty list from wrapping round, as size() - 1 would.
    for (size_t k = 0; k + 1 < records.size(); k++)
        for (const PeakRecord &peak : records[k])
            if (peak.link > 0) {
                // A link counts the next record's peaks from 1, with 0 for none, hence the test
                // for > 0 and the - 1 to make an index.
                const PeakRecord &next = records[k + 1][static_cast<size_t>(peak.link) - 1];
                EXPECT_LT(std::fabs(next.freq - peak.freq), 1.0f) << "record " << k << ": " << peak.freq << " Hz to "
                                                                  << next.freq << " Hz";
                links++;
            }
    // Without this count the loop above would pass on a file with no links at all. Two tones over
    // 40 frames before the gap and 45 after it can have 2 x 39 + 2 x 44 = 166 links between their
    // rows, so 150 leaves little room for broken tracks.
    EXPECT_GT(links, 150u);

    const std::vector<HeldTone> tones = gapped_grid_tones();
    // Samples within two steps, about 11.6 ms, of a tone's start or end are not measured, since
    // frames a step apart cannot place an abrupt edge more closely. The rest of the gap is
    // measured: whatever sounds there counts as error.
    double snr = snr_db(
        p.samples, p.rate, [&tones](double t) { return held_tones_at(tones, t); }, 0.0, 100 * PM2_STEP,
        tone_edges(tones), 2 * PM2_STEP);
    std::printf("gapped grid through sdiftracks, trackweld and mqsynth (default rule): %.1f dB\n", snr);
    EXPECT_GE(snr, 40.0);
}

// Frames that lie on no grid are resampled at their median step.
TEST(GappedGrid, FramesOnNoGridAreResampledAtTheMedianStep)
{
    TempDir dir;
    std::vector<TrackFixtureFrame> frames;
    // The steps are 10, 10, 15, 5, 10 and 10 ms. Sorted, the middle two are both 10, so the median
    // is 10 ms although the frame at 0.045 s fits no grid of that step. Each row is one partial,
    // index 1, at 300 Hz.
    for (double t : {0.01, 0.02, 0.03, 0.045, 0.05, 0.06, 0.07})
        frames.push_back({t, {{1, 300, 0.5, 0}}});
    write_file(dir / "in.sdif", clean_trc_file(frames));
    CliResult info = sdiftracks({"--info", dir / "in.sdif"});
    EXPECT_NE(std::string::npos,
              info.out.find("\nframe times: not a regular grid, steps 0.005000 to 0.015000 s, median 0.010000 s\n"
                            "sdiftracks would: resample the partials on the grid of hop 0.010000 s (the median frame "
                            "step: the frames lie on no regular grid), 7 frames\n"))
        << info.out;
    CliResult r = sdiftracks({dir / "in.sdif", dir / "out.sdif"});
    ASSERT_EQ(0, r.status) << r.err;
    // Comparing find's result with 0 asks that the report begins with this text, not just that it
    // has it somewhere.
    EXPECT_EQ(0u, r.out.find(dir / "in.sdif" +
                             ": 7 1TRC frames of stream 0, 7 breakpoints in 1 partials, resampled on the grid of hop "
                             "0.010000 s (the median frame step: the frames lie on no regular grid)\n"))
        << r.out;
    std::vector<ReadFrame> out = read_frames(read_file(dir / "out.sdif"));
    // The resampled grid runs from one hop to the last input time, 0.01 to 0.07 s, which makes 7
    // frames, the same number as went in.
    ASSERT_EQ(7u, out.size());
    for (size_t k = 0; k < out.size(); k++)
        EXPECT_DOUBLE_EQ(0.01 * static_cast<double>(k + 1), out[k].time);
}

// A grid from t = 0 goes out one step later, at k x step from k = 1.
TEST(GridFromZero, FramesAreShiftedOneStep)
{
    const std::string in = FIELD + "grid_from_zero.sdif";
    // A grid starting at 0 has 31 points up to 0.3 s at a step of 0.01 s. The shift puts them at
    // 0.01 to 0.31 s, so the first frame is at one step, as on the other grids here.
    EXPECT_EQ("file " + in +
                  ": SDIF format version 3, standard types version 1, file header of 16 bytes\n"
                  "frames: 31, times 0.000000 to 0.300000 s\n"
                  "  1TRC          31\n"
                  "streams: 1\n"
                  "  stream 0: 31 frames (1TRC 31)\n"
                  "matrices: signature, data type, count, columns, rows (least / mean / most)\n"
                  "  1TRC  float32          31  columns 4  rows 2 / 2.0 / 2\n"
                  "track frames: stream 0, 31 1TRC, times 0.000000 to 0.300000 s, 62 rows\n"
                  "frame times: a regular grid, step 0.010000 s, from 0.000000 s\n"
                  "sdiftracks would: keep the 31 track frames as 1TRC frames on the grid of step 0.010000 s from "
                  "0.010000 s (a shift of 0.010000 s), adding 0 empty frames at missing grid points, rows sorted by "
                  "frequency; drop 0 rows of non-finite or non-positive frequency and 0 rows of an equal frequency "
                  "(the louder kept)\n"
                  "sdiftracks would pass over: nothing\n",
              info_of("grid_from_zero.sdif"));
    Pipeline p;
    run_pipeline(&p, "grid_from_zero.sdif");
    EXPECT_EQ(0u, p.tracks.out.find(in + ": 31 1TRC frames of stream 0 kept on the grid of step 0.010000 s, shifted "
                                         "by 0.010000 s, 0 empty frames added at missing grid points"))
        << p.tracks.out;
    // The source is read by the same reader as the output, so both sides of the row comparison
    // went through the same conversion to double.
    std::vector<ReadFrame> in_frames = read_frames(read_file(in)), frames = read_frames(p.sdif);
    ASSERT_EQ(31u, frames.size());
    for (size_t k = 0; k < frames.size(); k++) {
        EXPECT_NEAR(0.01 * static_cast<double>(k + 1), frames[k].time, 1e-15) << k;
        // The rows must be equal exactly: the shift changes the times of the frames and leaves
        // frequency, amplitude and phase as they were.
        EXPECT_EQ(in_frames[k].rows, frames[k].rows);
    }
    EXPECT_FLOAT_EQ(0.01f, header_value(p.mq, default_head(), 6));
    // The sound is the source's, a step later.
    const std::vector<HeldTone> tones = grid_from_zero_tones();
    // The signal is taken at t - 0.01 to follow the shift. The window keeps 20 ms from both ends
    // of the shifted grid, 0.01 and 0.31 s, so no separate edges are given.
    double snr = snr_db(
        p.samples, p.rate, [&tones](double t) { return held_tones_at(tones, t - 0.01); }, 0.03, 0.29, {}, 0.0);
    std::printf("grid from 0 through sdiftracks, trackweld and mqsynth (default rule), against the source 10 ms "
                "later: %.1f dB\n",
                snr);
    EXPECT_GE(snr, 40.0);
}

// Loris's float64 frames sized as float32 read by their matrices: the same
// output as the file of right sizes, and one line in the report.
TEST(Float32Sized, FramesAreReadByTheirMatricesAndCountedOnce)
{
    const std::string in = FIELD + "float32_sized.sdif";
    const std::string info = info_of("float32_sized.sdif");
    // Here just a part of the report is matched, starting with a newline so that the match begins
    // at the start of a line.
    EXPECT_NE(std::string::npos,
              info.find("\nframe times: not a regular grid, steps 0.004233 to 0.011921 s, median 0.008340 s\n"
                        "70 frames whose size disagrees with their matrices were read by their matrices\n"
                        "sdiftracks would: resample the RBEP partials on the grid of hop 0.009054 s"))
        << info;
    Pipeline p;
    run_pipeline(&p, "float32_sized.sdif");
    EXPECT_EQ(in +
                  ": 76 RBEP frames of stream 0, 177 breakpoints in 4 partials, resampled on the grid of hop 0.009054 "
                  "s\n"
                  "passed over: 1 1NVT frame\n"
                  "70 frames whose size disagrees with their matrices were read by their matrices\n"
                  "dropped: nothing\n"
                  "wrote " +
                  p.dir / "out.sdif" + ": 66 1TRC frames, 183 rows\n",
              p.tracks.out);
    // The same partials in frames of right sizes go through the same conversion, and the two
    // outputs must agree byte for byte.
    TempDir dir;
    write_file(dir / "right.sdif", rbep_file());
    ASSERT_EQ(0, sdiftracks({dir / "right.sdif", dir / "right.out.sdif"}).status);
    EXPECT_EQ(read_file(dir / "right.out.sdif"), p.sdif);

    // Cut inside a frame, or followed by what is no frame header, the
    // disagreement is the fault, named with the element size.
    // The first frame with rows: its size counts 4 bytes a value.
    Bytes bytes = read_file(in);
    // The walk starts after the 16-byte file header and counts frames from 1, as the error message
    // does. A frame header takes 24 bytes (signature, size, time, stream, matrix count) and a
    // matrix header 16, so at + 40 covers both.
    size_t at = 16, ordinal = 1;
    int32_t rows = 0;
    for (; at + 40 <= bytes.size(); ordinal++) {
        // The row count is the third 4-byte field of the matrix header, 8 bytes in. In the 1NVT
        // frame it counts text, which is why the signature is checked as well.
        rows = get_be32(bytes, at + 24 + 8);
        if (bytes[at] == 'R' && rows > 0)
            break;
        at += 8 + static_cast<size_t>(get_be32(bytes, at + 4));   // frames of no rows are sized right
    }
    // The size field does not count its own 8 bytes with the signature. What remains is 16 bytes
    // of frame header, 16 of matrix header and 6 values of 4 bytes a row. One row would be
    // declared as 56 bytes while its float64 values make the frame 80.
    ASSERT_EQ(16 + 16 + rows * 6 * 4, get_be32(bytes, at + 4));
    // A row of six 8-byte values is 48 bytes, a multiple of 8, so no padding follows and this is
    // where the next frame starts.
    const size_t after = at + 24 + 16 + static_cast<size_t>(rows) * 6 * 8;   // its matrix read whole
    // Drops the matrix's last value and all that follows, so the file ends before the float64 rows
    // do.
    Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(after - 8));
    Bytes stray = bytes;
    // Spoils the first letter of the next signature: the matrix is whole, but what follows it no
    // longer reads as a frame.
    stray[after] = 'r';
    // The declared size leaves 24 bytes a row where the matrix needs 48, so for one row the
    // message ends "need 48 bytes; 24 are left". Both broken files must give the same words.
    const std::string fault = "matrix 1 (RBEP at byte " + std::to_string(at + 24) + ") of frame " +
        std::to_string(ordinal) + " (RBEP at byte " + std::to_string(at) + "): its " + std::to_string(rows) +
        " rows of 6 columns of 8-byte values need " + std::to_string(rows * 48) + " bytes; " +
        std::to_string(rows * 24) + " are left";
    // Each must end with status 2 and exactly this one line on standard error, so a further
    // message would fail the test too.
    for (const Bytes &broken : {cut, stray}) {
        write_file(dir / "broken.sdif", broken);
        CliResult r = sdiftracks({dir / "broken.sdif", dir / "broken.out.sdif"});
        EXPECT_EQ(2, r.status);
        EXPECT_EQ("sdiftracks: " + dir / "broken.sdif" + ": " + fault + "\n", r.err);
    }

    std::vector<KnownPartial> partials = known_partials();
    // The hop is taken from the output itself: its first frame lies one hop after 0. The last
    // frame's time bounds the window below.
    const double hop = read_frames(p.sdif).at(0).time, last = read_frames(p.sdif).back().time;
    std::vector<double> edges;
    for (const KnownPartial &k : partials)
        edges.insert(edges.end(), {k.start, k.end});
    double snr = snr_db(
        p.samples, p.rate,
        [&partials](double t) {
            // Adds the partials that sound at t, with both ends of a partial's span included. The
            // frequency is an output that known_partial_at fills along with the other two and the
            // sum does not use.
            double sum = 0;
            for (const KnownPartial &k : partials) {
                if (t < k.start || t > k.end)
                    continue;
                double freq, amp, phase;
                known_partial_at(k, t, &freq, &amp, &phase);
                sum += amp * std::cos(phase);
            }
            return sum;
        },
        3 * hop, last - 2 * hop, edges, 2 * hop);
    std::printf("float64 frames sized as float32 through sdiftracks, trackweld and mqsynth (default rule): %.1f dB\n",
                snr);
    EXPECT_GE(snr, 40.0);
}

// A chord sequence: each partial held from the frame that begins it to the
// one that ends it, its phase running on, on the grid of --hop.
TEST(ChordSequence, PartialsAreHeldFromBeginToEndOnTheGrid)
{
    const std::string in = FIELD + "chord_sequence.sdif";
    // Three chords of three partials give the 9 partials. They need four 1MRK frames: the first
    // just begins a chord, the last just ends one, and the two between do both, hence 3 matrices
    // each of 1BEG and 1END.
    EXPECT_EQ("file " + in +
                  ": SDIF format version 3, standard types version 1, file header of 16 bytes\n"
                  "frames: 6 (2 header frames; the other 4 at times 0.000000 to 1.500000 s)\n"
                  "  1MRK           4\n"
                  "  1NVT           1\n"
                  "  1TYP           1\n"
                  "streams: 2\n"
                  "  stream -1: 2 frames (1NVT 1, 1TYP 1)\n"
                  "  stream 0: 4 frames (1MRK 4)\n"
                  "matrices: signature, data type, count, columns, rows (least / mean / most)\n"
                  "  1BEG  int32             3  columns 1  rows 3 / 3.0 / 3\n"
                  "  1END  int32             3  columns 1  rows 3 / 3.0 / 3\n"
                  "  1NVT  text              1  columns 1  rows 48 / 48.0 / 48\n"
                  "  1TRC  float32           3  columns 4  rows 3 / 3.0 / 3\n"
                  "  1TYP  text              1  columns 1  rows 54 / 54.0 / 54\n"
                  "chord sequence: stream 0, 4 1MRK frames, 3 chords of 9 partials, times 0.000000 to 1.500000 s\n"
                  "sdiftracks would: give the chord sequence's partials on the grid of hop 0.010000 s (the "
                  "default), 150 frames\n"
                  "sdiftracks would pass over: 1 1NVT frame, 1 1TYP frame\n",
              info_of("chord_sequence.sdif"));
    Pipeline p;
    run_pipeline(&p, "chord_sequence.sdif");
    // 149 frames with the 3 partials of the sounding chord make the 447 rows.
    EXPECT_EQ(in +
                  ": 4 1MRK frames of stream 0, a chord sequence of 3 chords and 9 partials, given on the grid of hop "
                  "0.010000 s\n"
                  "passed over: 1 1NVT frame, 1 1TYP frame\n"
                  "dropped: nothing\n"
                  "wrote " +
                  p.dir / "out.sdif" + ": 149 1TRC frames, 447 rows\n",
              p.tracks.out);
    const std::vector<HeldTone> tones = chord_sequence_tones();
    std::vector<ReadFrame> frames = read_frames(p.sdif);
    ASSERT_EQ(149u, frames.size());   // to 1.49 s: the last chord ends at 1.5 s
    for (size_t k = 0; k < frames.size(); k++) {
        const double t = 0.01 * static_cast<double>(k + 1);
        EXPECT_DOUBLE_EQ(t, frames[k].time);
        ASSERT_EQ(3u, frames[k].rows.size()) << k;
        for (const std::vector<double> &row : frames[k].rows) {
            // The first column numbers partials from 1 in the order of tones, so the order of
            // chord_sequence_tones() is part of this check. at() throws on a number outside the
            // list instead of reading past it.
            const HeldTone &tone = tones.at(static_cast<size_t>(row[0]) - 1);
            // The span is half-open: at the instant where one chord gives way to the next, just
            // the new one sounds. With both ends included such a frame would have six rows, not
            // three.
            EXPECT_TRUE(tone.start <= t && t < tone.end) << t << " " << row[0];
            EXPECT_FLOAT_EQ(static_cast<float>(tone.freq), static_cast<float>(row[1]));
            EXPECT_FLOAT_EQ(static_cast<float>(tone.amp), static_cast<float>(row[2]));
            // Frequency and phase are narrowed to float first, as the file stores them. A
            // frequency between 256 and 512 Hz can move by 1.5e-5 Hz in that rounding, which after
            // half a second is about 5e-5 rad, more than the 1e-5 allowed below.
            const double freq = static_cast<float>(tone.freq), phase0 = static_cast<float>(tone.phase0);
            // std::remainder folds the difference into -pi to pi, so whole turns between the
            // written phase and the running one do not count.
            EXPECT_NEAR(0.0, std::remainder(row[3] - phase0 - TWO_PI * freq * (t - tone.start), TWO_PI), 1e-5);
        }
    }
    TempDir dir;
    CliResult fine = sdiftracks({"--hop", "0.005", in, dir / "fine.sdif"});
    ASSERT_EQ(0, fine.status) << fine.err;
    // At half the hop, 1.5 s has 300 grid points, and the one at 1.5 s falls away as the last
    // chord has ended: 299.
    EXPECT_EQ(299u, read_frames(read_file(dir / "fine.sdif")).size());

    double snr = snr_db(
        p.samples, p.rate, [&tones](double t) { return held_tones_at(tones, t); }, 0.0, 1.5, tone_edges(tones),
        0.02);
    std::printf("chord sequence through sdiftracks, trackweld and mqsynth (default rule): %.1f dB\n", snr);
    EXPECT_GE(snr, 40.0);
}

// Rows below a frequency floor: --info says so, the default --min-freq of
// 20 Hz and --min-amp drop them and count them, and the converter's
// projected FFT length falls from 8388608 to what the partials need;
// --min-freq 0 keeps every row, the input copied as it is.
TEST(LowRows, InfoSuggestsMinFreqWhichDropsThem)
{
    const std::string in = FIELD + "low_rows.sdif";
    const std::string info = info_of("low_rows.sdif");
    // The 60 low rows are two in each of the 30 frames.
    EXPECT_NE(std::string::npos,
              info.find("\nframe times: a regular grid, step 0.010000 s, from 0.010000 s\n"
                        "rows below 20 Hz: 60, the lowest at 0.047 Hz (dropped by default; --min-freq 0 keeps them)\n"
                        "sdiftracks would: keep the 30 track frames as 1TRC frames, rows sorted"))
        << info;
    // The fixture is already sorted and on its grid, so with the floor at 0 there is nothing to
    // change and the output equals the input byte for byte. The lowest row, 0.047 Hz, is then what
    // drives the projected FFT length up.
    Pipeline every_row;
    run_pipeline(&every_row, "low_rows.sdif", {"--min-freq", "0"});
    EXPECT_NE(std::string::npos, every_row.tracks.out.find("\ndropped: nothing\n"));
    EXPECT_EQ(read_file(in), every_row.sdif);
    EXPECT_NE(std::string::npos, every_row.converted.out.find("projected fft length = 8388608"));
    Pipeline plain;
    run_pipeline(&plain, "low_rows.sdif");
    EXPECT_NE(std::string::npos, plain.tracks.out.find("\ndropped: 60 rows below --min-freq 20 Hz\nwrote "))
        << plain.tracks.out;
    EXPECT_NE(std::string::npos, plain.converted.out.find("projected fft length = 2048")) << plain.converted.out;

    Pipeline p;
    // Each frame has five rows: two below 20 Hz, one below the amplitude floor, and the tones at
    // 200 and 400 Hz. Over 30 frames that is 60 and 30 rows dropped and 60 left. The = joins the
    // negative value to its option; the cases below also pass one as a separate argument.
    run_pipeline(&p, "low_rows.sdif", {"--min-freq", "20", "--min-amp=-60"});
    EXPECT_EQ(in +
                  ": 30 1TRC frames of stream 0 kept, rows sorted by frequency in 0 of them\n"
                  "passed over: nothing\n"
                  "dropped: 60 rows below --min-freq 20 Hz, 30 rows below --min-amp -60 dB (amplitude 0.0003)\n"
                  "wrote " +
                  p.dir / "out.sdif" + ": 30 1TRC frames, 60 rows\n",
              p.tracks.out);
    EXPECT_NE(std::string::npos, p.converted.out.find("projected fft length = 2048")) << p.converted.out;
    for (const ReadFrame &f : read_frames(p.sdif)) {
        ASSERT_EQ(2u, f.rows.size());
        // Exact comparison is right here, since 200 and 400 are held without rounding in float32.
        EXPECT_EQ(200.0, f.rows[0][1]);
        EXPECT_EQ(400.0, f.rows[1][1]);
    }
    // Each floor on its own, at its edge: a row at the floor is kept.
    struct Case {
        std::vector<std::string> options;
        size_t rows;
    };
    // Of the five rows, a floor of 12 drops the 0.047 Hz one and keeps the one at 12 Hz, leaving
    // 4; 12.001 drops that too, leaving 3. The amplitude cases set the frequency floor to 0 so
    // that it drops nothing: the quiet row lies between -70.1 and -69.9 dB, so it goes with the
    // higher floor and stays with the lower.
    for (const Case &c : {Case{{"--min-freq", "12"}, 4}, Case{{"--min-freq", "12.001"}, 3},
                          Case{{"--min-freq=0", "--min-amp", "-69.9"}, 4},
                          Case{{"--min-freq=0", "--min-amp", "-70.1"}, 5}}) {
        TempDir dir;
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {in, dir / "out.sdif"});
        ASSERT_EQ(0, sdiftracks(args).status);
        EXPECT_EQ(c.rows, read_frames(read_file(dir / "out.sdif")).at(0).rows.size()) << c.options.back();
    }

    std::vector<HeldTone> heard = low_rows_tones();
    // Takes away what the floors removed: the two low tones stand first in the list and the quiet
    // one last. A change to the order of low_rows_tones() has to be followed here.
    heard.erase(heard.begin(), heard.begin() + 2);
    heard.pop_back();
    double snr = snr_db(
        p.samples, p.rate, [&heard](double t) { return held_tones_at(heard, t); }, 0.0, 0.3, tone_edges(heard),
        0.02);
    std::printf("rows below 20 Hz and -60 dB dropped, through trackweld and mqsynth (default rule): %.1f dB against "
                "the 200 and 400 Hz tones\n",
                snr);
    EXPECT_GE(snr, 40.0);
}

namespace
{

// mqsynth on an MQ fixture with options: the sound's bytes, or empty on a
// failure.
Bytes render_mq(const TempDir &dir, const Bytes &mq, const std::vector<std::string> &options,
                const std::string &name)
{
    // Calls that share a directory overwrite in.mq, while name keeps their sounds apart.
    write_file(dir / "in.mq", mq);
    std::vector<std::string> args = options;
    args.insert(args.end(), {dir / "in.mq", dir / name});
    CliResult r = run_program(MQSYNTH_BIN, args);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    return read_file(dir / name);
}

}   // namespace

// The default phase rule: --phase when the median mismatch of the links
// between sounding peaks, weighed by amplitude, is below 0.7 rad,
// --no-phase otherwise; the rule's edge by files whose every link is 0.65
// and 0.75 rad off.
TEST(PhaseRule, DefaultFollowsTheMedianMismatch)
{
    struct Case {
        const char *name;
        Bytes mq;
        const char *chosen;
    };
    // 0.65 and 0.75 rad stand 0.05 to either side of the 0.7 limit, so moving the limit past
    // either of them turns one of these cases round.
    for (const Case &c : {Case{"phases_fit.mq", read_file(FIELD + "phases_fit.mq"), "--phase"},
                          Case{"phases_unfit.mq", read_file(FIELD + "phases_unfit.mq"), "--no-phase"},
                          Case{"0.65 rad", mismatch_mq(0.65), "--phase"},
                          Case{"0.75 rad", mismatch_mq(0.75), "--no-phase"}}) {
        TempDir dir;
        const Bytes by_default = render_mq(dir, c.mq, {}, "default.wav");
        const Bytes chosen = render_mq(dir, c.mq, {c.chosen}, "chosen.wav");
        const Bytes other =
            render_mq(dir, c.mq, {std::string(c.chosen) == "--phase" ? "--no-phase" : "--phase"}, "other.wav");
        // Matching the expected option is not enough, as both options could give the same sound.
        // The second comparison shows that they differ on this file, so the match tells which one
        // was chosen.
        EXPECT_EQ(chosen, by_default) << c.name;
        EXPECT_NE(other, by_default) << c.name;
    }
}

// mqdump --stats and its JSON show the median mismatch and what mqsynth
// makes of it.
TEST(PhaseRule, MqdumpStatsShowTheMedianMismatch)
{
    struct Case {
        Bytes mq;
        std::string line;
        double median;
    };
    // The expected text runs from the start of the line to its newline, so the figure, the number
    // of links and the option named must all agree.
    for (const Case &c :
         {Case{read_file(FIELD + "phases_fit.mq"),
               "phase fit      median mismatch 0.000 rad over 74 links (mqsynth's default: --phase)\n", 0.0},
          Case{mismatch_mq(0.65), "phase fit      median mismatch 0.650 rad over 74 links (mqsynth's default: --phase)\n",
               0.65},
          Case{mismatch_mq(0.75),
               "phase fit      median mismatch 0.750 rad over 74 links (mqsynth's default: --no-phase)\n", 0.75}}) {
        TempDir dir;
        write_file(dir / "in.mq", c.mq);
        CliResult r = run_program(MQDUMP_BIN, {"--stats", dir / "in.mq"});
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_NE(std::string::npos, r.out.find("\n" + c.line)) << r.out;
        CliResult j = run_program(MQDUMP_BIN, {"--stats", "--json", dir / "in.mq"});
        ASSERT_EQ(0, j.status) << j.err;
        nlohmann::json doc = nlohmann::json::parse(j.out);
        EXPECT_EQ(74, doc["stats"]["phase_links"]);
        // The JSON figure may be off by 1/8192, about 0.00012 rad; the line above shows it to
        // three decimals.
        EXPECT_NEAR(c.median, doc["stats"]["median_phase_mismatch"].get<double>(), 1.0 / 8192);
    }
    // For the drawn phases just the choice is checked, not the median itself.
    CliResult r = run_program(MQDUMP_BIN, {"--stats", FIELD + "phases_unfit.mq"});
    ASSERT_EQ(0, r.status);
    EXPECT_NE(std::string::npos, r.out.find("(mqsynth's default: --no-phase)\n")) << r.out;

    // A file without links between sounding peaks has no figure.
    TempDir dir;
    // Two frames of one peak each, the first linked to the second, both of amplitude 0. There is a
    // link, but not between sounding peaks, so it must not be counted.
    write_file(dir / "in.mq", mq_bytes(default_head(), {{{0.0f, 100.0f, 0.0f, 1}}, {{0.0f, 100.0f, 0.0f, 0}}}));
    r = run_program(MQDUMP_BIN, {"--stats", dir / "in.mq"});
    EXPECT_NE(std::string::npos, r.out.find("\nphase fit      no links between sounding peaks\n")) << r.out;
    CliResult j = run_program(MQDUMP_BIN, {"--stats", "--json", dir / "in.mq"});
    nlohmann::json doc = nlohmann::json::parse(j.out);
    EXPECT_EQ(0, doc["stats"]["phase_links"]);
    // Null rather than 0, which would read as phases that fit perfectly.
    EXPECT_TRUE(doc["stats"]["median_phase_mismatch"].is_null());
}

// Rendered by default, both MQ files sound as the tones they were made from:
// with the stored phases where they fit, with the phase running on from
// each track's first peak where they do not; the cubic phase through the
// drawn phases is far off.
TEST(PhaseRule, RenderingsAgainstTheTones)
{
    const std::vector<HeldTone> tones = phase_mq_tones();
    // The ratio has to lie between least_db and most_db. The first two cases need 60 dB, an error
    // of a thousandth of the signal's amplitude; the third must stay at or below 6 dB, which shows
    // that the stored phases really do spoil the sound.
    struct Case {
        const char *name;
        std::vector<std::string> options;
        bool fitting;
        double least_db, most_db;
    };
    // The drawn file's first peaks: their phases start the running phase.
    const Bytes unfit = read_file(FIELD + "phases_unfit.mq");
    // Peak i of the first record is paired with tones[i] below, so the tones must be listed in the
    // order of the record's peaks.
    std::vector<FrameRecord> records = frame_records(unfit, mq_header_length(default_head()));
    for (const Case &c : {Case{"phases_fit.mq by default", {}, true, 60.0, 1000.0},
                          Case{"phases_unfit.mq by default", {}, false, 60.0, 1000.0},
                          Case{"phases_unfit.mq with --phase", {"--phase"}, false, -100.0, 6.0}}) {
        TempDir dir;
        render_mq(dir, c.fitting ? read_file(FIELD + "phases_fit.mq") : unfit, c.options, "out.wav");
        int rate = 0;
        std::vector<double> samples = read_samples(dir / "out.wav", &rate);
        auto signal = [&](double t) {
            double sum = 0;
            for (size_t i = 0; i < tones.size(); i++) {
                // The fitting file starts from the tone's own phase, narrowed to float as stored;
                // the other from the phase drawn for its first peak. Later drawn phases play no
                // part, since the default rendering of that file is expected to ignore them.
                const double phase0 = c.fitting ? static_cast<float>(tones[i].phase0) : records[0][i].phase;
                sum += tones[i].amp * std::cos(phase0 + TWO_PI * static_cast<float>(tones[i].freq) * t);
            }
            return sum;
        };
        const double snr = snr_db(samples, rate, signal, 0.02, 0.38, {}, 0.0);
        std::printf("%s: %.1f dB against the tones\n", c.name, snr);
        EXPECT_GE(snr, c.least_db) << c.name;
        EXPECT_LE(snr, c.most_db) << c.name;
    }
}

namespace
{

// Runs a tool in-process on input written to dir/in.mq; "" when it ends
// with status 0, or 2 with one line on standard error naming the file.
std::string judge_mq(ToolRun *run, const char *tool, const Bytes &input, const TempDir &dir,
                     std::vector<std::string> args)
{
    // args is taken by value, so putting paths in place of IN and OUT leaves the caller's table as
    // it was for the next input.
    write_file(dir / "in.mq", input);
    for (std::string &a : args)
        if (a == "IN")
            a = dir / "in.mq";
        else if (a == "OUT")
            a = dir / "out.wav";
    CliResult r = run_in_process(run, tool, args, nullptr);
    if (r.status == 0)
        return "";
    // Other statuses are reported by number: damaged input may be read or refused with 2, and
    // nothing else.
    if (r.status != 2)
        return "status " + std::to_string(r.status);
    // rfind with position 0 can match just at the start, which makes it a test for a prefix.
    // back() is reached when that prefix matched, so the text is not empty there.
    if (r.err.rfind(std::string(tool) + ": " + dir / "in.mq" + ": ", 0) != 0 || r.err.back() != '\n')
        return "status 2 with " + r.err;
    return "";
}

}   // namespace

// Every cut and seeded corruption of the MQ fixtures, through mqsynth and
// mqdump --stats, ends in status 0 or 2 with a message.
TEST(FieldSweep, MqFixturesThroughMqsynthAndMqdumpStats)
{
    TempDir dir;
    // The name is compared with the start of the tool's error message in judge_mq, so it has to be
    // what the tool calls itself.
    struct Tool {
        ToolRun *run;
        const char *name;
        std::vector<std::string> args;
    };
    const std::vector<Tool> tools = {{run_mqsynth, "mqsynth", {"--rate", "8000", "IN", "OUT"}},
                                     {run_mqdump, "mqdump", {"--stats", "IN"}}};
    for (const char *name : {"phases_fit.mq", "phases_unfit.mq"}) {
        const Bytes base = read_file(FIELD + name);
        std::vector<std::string> faults;
        // The fixed seed makes a failure come back on the next run. The generator is started anew
        // for each fixture but not for each tool, so mqdump gets other damage than mqsynth, and
        // adding draws to the first changes those of the second.
        Random random = {7};
        for (const Tool &tool : tools) {
            // Cuts run from the empty file up to one short of the whole, at each byte below 300
            // and at every fifth from there on. The limit of five faults is shared by both tools
            // and both loops, so once it is reached the rest of this fixture is skipped.
            for (size_t n = 0; n < base.size() && faults.size() < 5; n += n < 300 ? 1 : 5) {
                std::string fault =
                    judge_mq(tool.run, tool.name, Bytes(base.begin(), base.begin() + static_cast<long>(n)), dir, tool.args);
                if (!fault.empty())
                    faults.push_back(std::string(tool.name) + " cut at " + std::to_string(n) + ": " + fault);
            }
            for (int i = 0; i < 200 && faults.size() < 5; i++) {
                Bytes damaged = base;
                const size_t at = below(&random, base.size());
                // The offset and the value are drawn in separate statements, which fixes their
                // order. The new byte may equal the old one; the file is then whole and has to
                // pass like the others.
                damaged[at] = static_cast<unsigned char>(below(&random, 256));
                std::string fault = judge_mq(tool.run, tool.name, damaged, dir, tool.args);
                if (!fault.empty())
                    faults.push_back(std::string(tool.name) + " damaged at " + std::to_string(at) + ": " + fault);
            }
        }
        for (const std::string &f : faults)
            ADD_FAILURE() << name << ": " << f;
    }
}

// mqedit at the command line on the fixtures and on conversions of them:
// the input given back whole when no step changes it, each edit against
// what it must do to the records and to mqsynth's rendering, edit files,
// errors and the output policy; and, in-process, the header figures
// recomputed from the records as the converter computes them and the
// records read in blocks against the streaming reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sndfile.h>

#include "byte_order/byte_order.h"
#include "mqdump/record_walk.h"
#include "mqedit/block_input.h"
#include "mqedit/edit_pass.h"
#include "mqedit/header_figures.h"
#include "mqfile/mq_reader.h"
#include "support/cli_runner.h"
#include "support/fixture_builder.h"
#include "support/mq_builder.h"
#include "support/mq_records.h"
#include "support/temp_dir.h"

namespace {

const std::string FIXTURES = FIXTURE_DIR;

CliResult mqedit(const std::vector<std::string> &args)
{
    return run_program(MQEDIT_BIN, args);
}

// Skips ten zero-terminated strings, then adds 40 bytes for the ten four-byte values that close
// the header, so the result is the offset of the first record. An empty string is a lone zero byte
// and still counts as one of the ten.
size_t header_length_of(const Bytes &mq)
{
    size_t at = 0;
    for (int i = 0; i < 10; i++) {
        // The bound keeps the scan inside the buffer, but the step past the terminator is taken
        // regardless. With fewer than ten strings the result therefore lies beyond the end, so
        // callers must pass a file with a complete header.
        while (at < mq.size() && mq[at] != 0)
            at++;
        at++;
    }
    return at + 40;
}

// Values are numbered from 1 and counted back from the end of the header, since the strings before
// them vary in length. Value 6, for instance, starts 40 - 20 = 20 bytes before the first record.
float value_of(const Bytes &mq, int value)
{
    return get_be_float(mq, header_length_of(mq) - 40 + 4 * (value - 1));
}

std::vector<FrameRecord> records_of(const Bytes &mq)
{
    return frame_records(mq, header_length_of(mq));
}

// The fixture converted by trackweld with the head file given.
std::string converted(const TempDir &dir, const std::string &sdif, const std::string &head, const std::string &name)
{
    std::string mq = dir / name;
    CliResult r = run_trackweld({sdif, head, mq});
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and cannot stand
    // in a function that returns one. The path is returned even when the conversion failed, so the
    // caller's own reading of it may fail next.
    EXPECT_EQ(0, r.status) << r.out << r.err;
    return mq;
}

std::string default_head_file(const TempDir &dir)
{
    std::string head = dir / "default.head";
    write_file(head, head_bytes(default_head()));
    return head;
}

// Runs mqsynth to write a WAV file beside the MQ file and reads all of it back as doubles. When
// the WAV file cannot be opened the test is marked failed, the result is empty and *rate keeps
// what the caller put there.
std::vector<double> rendered(const TempDir &dir, const std::string &mq, int *rate)
{
    std::string wav = mq + ".wav";
    CliResult r = run_program(MQSYNTH_BIN, {mq, wav});
    EXPECT_EQ(0, r.status) << r.err;
    SF_INFO info = {};
    SNDFILE *file = sf_open(wav.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << "cannot read " << wav;
        return {};
    }
    // One double is reserved per frame, and sf_read_double counts single samples rather than
    // frames, so this reads the whole of a one-channel file.
    std::vector<double> samples(static_cast<size_t>(info.frames));
    sf_read_double(file, samples.data(), info.frames);
    sf_close(file);
    *rate = info.samplerate;
    (void)dir;
    return samples;
}

// The fundamental of a steady tone in samples[from, to): the lag of the
// autocorrelation's highest peak between 80 and 1000 Hz, refined by a
// parabola through its neighbours.
double pitch_of(const std::vector<double> &samples, int rate, size_t from, size_t to)
{
    // The shortest period looked for gives the smallest lag and the longest the largest: at 44100
    // Hz, lags 44 to 551.
    size_t min_lag = static_cast<size_t>(rate / 1000), max_lag = static_cast<size_t>(rate / 80);
    std::vector<double> r(max_lag + 2, 0.0);
    // One lag more is computed on each side than is searched below, so that r[best - 1] and r[best
    // + 1] hold real sums even when best is at either end of the range. This is also why r has
    // max_lag + 2 entries.
    for (size_t lag = min_lag - 1; lag <= max_lag + 1; lag++)
        for (size_t n = from; n + lag < to; n++)
            r[lag] += samples[n] * samples[n + lag];
    size_t best = min_lag;
    // The comparison is strict, so of two equal peaks the shorter lag, which is the higher pitch,
    // wins.
    for (size_t lag = min_lag; lag <= max_lag; lag++)
        if (r[lag] > r[best])
            best = lag;
    // The vertex of the parabola through three neighbouring points. With a = 8, b = 10 and c = 9
    // the shift is 0.5 * -1 / -3 = 0.167, so a best lag of 200 at 44100 Hz becomes 200.167 and the
    // pitch 220.3 Hz instead of 220.5. Silence gives 0 / 0, a NaN that fails the callers'
    // EXPECT_NEAR.
    double a = r[best - 1], b = r[best], c = r[best + 1];
    double shift = 0.5 * (a - c) / (a - 2 * b + c);
    return rate / (static_cast<double>(best) + shift);
}

// The range must not be empty, as the sum is divided by its length.
double rms_of(const std::vector<double> &samples, size_t from, size_t to)
{
    double sum = 0;
    for (size_t n = from; n < to; n++)
        sum += samples[n] * samples[n];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The track of every peak as mqdump --csv numbers them, record by record.
std::vector<std::vector<long>> csv_tracks(const std::string &mq)
{
    CliResult r = run_program(MQDUMP_BIN, {"--csv", mq});
    EXPECT_EQ(0, r.status) << r.err;
    std::vector<std::vector<long>> tracks;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);   // the column names
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::stringstream cell(line);
        for (std::string c; std::getline(cell, c, ',');)
            cells.push_back(c);
        size_t frame = std::stoul(cells[0]);
        // Rows are made as record numbers turn up. A number that skips ahead leaves empty rows for
        // the records between, and records after the last line get no row at all, so the result
        // can be shorter than records_of for the same file.
        if (tracks.size() <= frame)
            tracks.resize(frame + 1);
        // Peaks are appended in line order. Callers index this result and records_of with the same
        // record and position, which relies on mqdump listing the peaks in the order they have in
        // the file.
        tracks[frame].push_back(std::stol(cells[6]));
    }
    return tracks;
}

// Checks the file in two independent ways: mqdump --check must exit with 0 and say the file is
// sound, and the links are then tested again on records parsed by the test code itself.
void expect_sound(const std::string &mq)
{
    CliResult check = run_program(MQDUMP_BIN, {"--check", mq});
    EXPECT_EQ(0, check.status) << check.out << check.err;
    EXPECT_NE(std::string::npos, check.out.find(": sound,")) << check.out;
    expect_sound_links(records_of(read_file(mq)));
}

// Every MQ file of the tests, and conversions of every SDIF fixture of the
// field and of the tests' own.
std::vector<std::string> identity_inputs(const TempDir &dir)
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(FIXTURES))
        if (entry.path().extension() == ".mq")
            files.push_back(entry.path().string());
    std::string head = default_head_file(dir);
    // These go through SDIFTRACKS_BIN first and trackweld takes its output, whereas the fixtures
    // in the second loop are given to trackweld directly.
    for (const char *name : {"gapped_grid", "grid_from_zero", "float32_sized", "chord_sequence", "low_rows"}) {
        std::string sdif = dir / (std::string(name) + ".sdif");
        CliResult r = run_program(SDIFTRACKS_BIN, {FIXTURES + "/field/" + name + ".sdif", sdif});
        EXPECT_EQ(0, r.status) << name << ": " << r.err;
        files.push_back(converted(dir, sdif, head, std::string(name) + ".mq"));
    }
    for (const char *name : {"hetro_tone", "synth_harmonic", "synth_crossing", "synth_late", "worked_example"})
        files.push_back(converted(dir, FIXTURES + "/" + name + ".sdif", head, std::string(name) + "_new.mq"));
    return files;
}

TEST(MqeditIdentity, NoStepGivesTheInputBack)
{
    TempDir dir;
    std::vector<std::string> inputs = identity_inputs(dir);
    // Guards against a wrong fixture path or a lost directory, with which the loop below would
    // pass after comparing few files or none.
    EXPECT_GE(inputs.size(), 20u);
    long nframes_mended = 0;
    for (const std::string &in : inputs) {
        // The field's files made without the converter carry an nframes that
        // is not their record count: that value alone is set right.
        Bytes want = read_file(in);
        // nframes is the last of the ten header values, so it takes up the four bytes just before
        // the first record.
        size_t at = header_length_of(want) - 4;
        int32_t records = static_cast<int32_t>(records_of(want).size());
        if (get_be32(want, at) != records) {
            Bytes count;
            put_be32(count, records);
            // Overwrites the four bytes in place. The length of the file and every other byte stay
            // as read, so the comparison below still covers the whole file.
            std::copy(count.begin(), count.end(), want.begin() + static_cast<long>(at));
            nframes_mended++;
        }
        // Each input writes to the same path, and the second run for an input replaces the output
        // of the first.
        std::string out = dir / "out.mq";
        CliResult r = mqedit({in, out});
        ASSERT_EQ(0, r.status) << in << ": " << r.err;
        EXPECT_TRUE(want == read_file(out)) << in;
        // Steps that keep every peak as it is change nothing either.
        r = mqedit({"--gain", "0", "--frames", "0:", "--transpose", "0", "--stretch", "1", in, out});
        ASSERT_EQ(0, r.status) << in << ": " << r.err;
        EXPECT_TRUE(want == read_file(out)) << in;
    }
    // An exact count, so that a further fixture whose nframes differs from its record count fails
    // here instead of being adjusted unnoticed.
    EXPECT_EQ(2, nframes_mended);   // phases_fit.mq and phases_unfit.mq
}

// The figures of a single-matrix conversion, taken from its records by the
// edit pass, are the converter's own.
TEST(MqeditHeader, FiguresFromTheRecordsAreTheConvertersOwn)
{
    TempDir dir;
    std::string head = default_head_file(dir);
    for (const char *name : {"hetro_tone", "synth_harmonic", "synth_late", "worked_example"}) {
        std::string mq = converted(dir, FIXTURES + "/" + name + ".sdif", head, std::string(name) + ".mq");
        FILE *stream = std::fopen(mq.c_str(), "rb");
        ASSERT_NE(nullptr, stream);
        MqReader reader;
        ASSERT_EQ(0, open_mq_reader(&reader, stream));
        // A copy taken before set_header_figures writes over reader.header. Without it the
        // comparison below would set the header against itself.
        AnalysisHeader original = reader.header;
        EditPlan plan;
        plan.changes_level = true;   // as if something changed: the figures are recomputed
        EditTally tally;
        MqReader failed;
        // The plan has no step that alters a peak, so the tally is gathered from the records as
        // the converter wrote them, and any difference in the header comes from the computation of
        // the figures alone.
        ASSERT_TRUE(edit_records(stream, plan, nullptr, header_float(&reader.header, HV_SRATE),
                                 header_float(&reader.header, HV_FRAME_PERIOD), nullptr, &tally, &failed));
        set_header_figures(&reader.header, tally, plan);
        // Compared as raw bytes, not as floats: nframes is an integer, and a float comparison
        // would also let -0 pass for 0.
        for (int slot = 0; slot < HEADER_VALUES; slot++)
            EXPECT_EQ(0, std::memcmp(original.values[slot], reader.header.values[slot], 4))
                << name << " value " << slot + 1;
        close_mq_reader(&reader);
        std::fclose(stream);
    }
}

// The table of edits on a steady harmonic tone (eight harmonics of 220 Hz,
// hetro's analysis) and on an inharmonic file of many short tracks.
struct EditCase {
    // Shown by SCOPED_TRACE with any failure, since all cases run inside one test.
    const char *name;
    // The options only. The test loop appends the input and output paths after them.
    std::vector<std::string> steps;
    // Called once mqedit has exited with 0, with the paths of the input and the output. dir is
    // there for checks that render the files to sound.
    std::function<void(const std::string &in, const std::string &out, const TempDir &dir)> check;
};

void expect_transposed(const std::string &in, const std::string &out, const TempDir &dir)
{
    std::vector<FrameRecord> a = records_of(read_file(in)), b = records_of(read_file(out));
    ASSERT_EQ(a.size(), b.size());
    // 1200 cents make an octave, so 700 cents multiply each frequency by 2^(700/1200) = 1.4983,
    // which takes 220 Hz to 329.6 Hz.
    const double ratio = std::exp2(700.0 / 1200);
    double period = value_of(read_file(out), 6);
    for (size_t k = 0; k < a.size(); k++) {
        ASSERT_EQ(a[k].size(), b[k].size());
        for (size_t i = 0; i < a[k].size(); i++) {
            // Frequencies are stored as floats, hence a tolerance here, while amplitudes and links
            // must come through exactly equal.
            EXPECT_NEAR(a[k][i].freq * ratio, b[k][i].freq, 0.01);
            EXPECT_EQ(a[k][i].amp, b[k][i].amp);
            EXPECT_EQ(a[k][i].link, b[k][i].link);
            // The phases run on from each track's first peak with the new
            // frequencies.
            if (b[k][i].link > 0 && k + 1 < b.size() && static_cast<size_t>(b[k][i].link) <= b[k + 1].size()) {
                // Links count from 1 and 0 means no successor, so link 3 leads to index 2 of the
                // next record.
                const PeakRecord &p = b[k][i], &q = b[k + 1][static_cast<size_t>(p.link - 1)];
                // The expected advance is 2 pi times the mean of the two frequencies times the
                // period. From 300 to 310 Hz over 0.01 s it is pi * 610 * 0.01, or 3.05 turns.
                double step = q.phase - p.phase - M_PI * (p.freq + static_cast<double>(q.freq)) * period;
                // std::remainder takes out whole turns, because two phases that differ by a
                // multiple of 2 pi are the same phase.
                EXPECT_NEAR(0.0, std::remainder(step, 2 * M_PI), 1e-4);
            }
        }
    }
    int rate_a = 0, rate_b = 0;
    std::vector<double> sa = rendered(dir, in, &rate_a), sb = rendered(dir, out, &rate_b);
    ASSERT_EQ(rate_a, rate_b);
    // Only the middle half is measured, which keeps the start and the end of the tone out of the
    // pitch.
    size_t from = sa.size() / 4, to = sa.size() * 3 / 4;
    double pa = pitch_of(sa, rate_a, from, to), pb = pitch_of(sb, rate_b, from, to);
    // The input's own pitch is checked first. If pitch_of had picked a wrong peak in both
    // renderings, the ratio below could still come out right.
    EXPECT_NEAR(220.0, pa, 2.0);
    EXPECT_NEAR(ratio, pb / pa, 0.002) << pa << " Hz to " << pb << " Hz";
}

// Stretching must spread the same records over more time: the count, the frequencies and the
// amplitudes stay equal while the frame period and the duration double. The renderings then show
// that length follows the period and that pitch and level do not.
void expect_stretched(const std::string &in, const std::string &out, const TempDir &dir)
{
    Bytes ia = read_file(in), ib = read_file(out);
    EXPECT_FLOAT_EQ(2 * value_of(ia, 3), value_of(ib, 3));   // duration
    EXPECT_FLOAT_EQ(2 * value_of(ia, 6), value_of(ib, 6));   // frame_period
    std::vector<FrameRecord> a = records_of(ia), b = records_of(ib);
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); k++) {
        ASSERT_EQ(a[k].size(), b[k].size());
        for (size_t i = 0; i < a[k].size(); i++) {
            EXPECT_EQ(a[k][i].freq, b[k][i].freq);
            EXPECT_EQ(a[k][i].amp, b[k][i].amp);
        }
    }
    int rate = 0;
    std::vector<double> sa = rendered(dir, in, &rate), sb = rendered(dir, out, &rate);
    EXPECT_NEAR(2.0, static_cast<double>(sb.size()) / static_cast<double>(sa.size()), 0.01);
    // Each range is taken as a share of its own rendering, so both measurements cover the same
    // part of the tone although one is twice as long.
    double pa = pitch_of(sa, rate, sa.size() / 4, sa.size() * 3 / 4);
    double pb = pitch_of(sb, rate, sb.size() / 4, sb.size() * 3 / 4);
    EXPECT_NEAR(1.0, pb / pa, 0.002) << pa << " Hz and " << pb << " Hz";
    double la = rms_of(sa, sa.size() / 4, sa.size() * 3 / 4), lb = rms_of(sb, sb.size() / 4, sb.size() * 3 / 4);
    // 0.2 dB allows the two levels to differ by a factor of about 1.023.
    EXPECT_NEAR(0.0, 20 * std::log10(lb / la), 0.2);
}

// The input's peaks for which keep(record, position) holds, record by
// record, against the output's peaks of nonzero amplitude, record by record
// from first: the same values in the same order.
void expect_kept_peaks(const std::string &in, const std::string &out, long first,
                       const std::function<bool(size_t, size_t, const PeakRecord &)> &keep)
{
    // Peaks of amplitude 0 are left out on both sides, because an edit that cuts into a track may
    // add such a peak as its new end. Those ends are left to expect_sound and to the checks of the
    // single cases.
    std::vector<FrameRecord> a = records_of(read_file(in)), b = records_of(read_file(out));
    std::vector<std::vector<PeakRecord>> want(a.size()), got(a.size());
    for (size_t k = 0; k < a.size(); k++)
        for (size_t i = 0; i < a[k].size(); i++)
            if (a[k][i].amp != 0 && keep(k, i, a[k][i]))
                want[k].push_back(a[k][i]);
    for (size_t j = 0; j < b.size(); j++) {
        // Output record j stands for input record j + first. With first = 9, output record 0 is
        // input record 9.
        size_t k = static_cast<size_t>(static_cast<long>(j) + first);
        // Keeps the index into got in range. An output with more records than the input can
        // account for fails here.
        ASSERT_LT(k, a.size());
        for (const PeakRecord &p : b[j])
            if (p.amp != 0)
                got[k].push_back(p);
    }
    for (size_t k = 0; k < a.size(); k++) {
        // Also covers records from which nothing is kept, and input records before first, which
        // must have no kept peaks since got stays empty for them.
        ASSERT_EQ(want[k].size(), got[k].size()) << "record " << k;
        for (size_t i = 0; i < want[k].size(); i++) {
            // Bits are compared because a kept peak is to be passed on untouched. Equality of
            // floats would accept a changed sign of zero.
            EXPECT_EQ(float_bits(want[k][i].amp), float_bits(got[k][i].amp));
            EXPECT_EQ(float_bits(want[k][i].freq), float_bits(got[k][i].freq));
            EXPECT_EQ(float_bits(want[k][i].phase), float_bits(got[k][i].phase));
        }
    }
    expect_sound(out);
}

// Records of count peaks each, peak j of the file holding j in its fields.
std::vector<MqRecordRows> numbered_records(const std::vector<size_t> &counts)
{
    std::vector<MqRecordRows> records;
    // The number runs on across records, so a peak read from the wrong place shows in its values
    // and not only in the record sizes. Peak 9 is {9, 9.5, -9, 2}, the last being 9 % 7. The
    // counts used here stay far below 2^24, so the floats hold these numbers exactly.
    int j = 0;
    for (size_t count : counts) {
        MqRecordRows rows;
        for (size_t i = 0; i < count; i++, j++)
            rows.push_back({static_cast<float>(j), static_cast<float>(j) + 0.5f, -static_cast<float>(j),
                            static_cast<int16_t>(j % 7)});
        records.push_back(rows);
    }
    return records;
}

// The records block_input hands out, compared with the streaming reader's
// as the passes take them: each record's peaks looked at only once the next
// framelen has been taken. Returns the ending's text, and in *ending the
// ending.
std::string expect_blocks_as_stream(const std::string &path, RecordsEnding *ending = nullptr)
{
    // Two separate handles, so that each reader moves its own file position.
    FILE *blocks = std::fopen(path.c_str(), "rb"), *stream = std::fopen(path.c_str(), "rb");
    EXPECT_TRUE(blocks != nullptr && stream != nullptr);
    BlockInput input;
    MqReader reader;
    EXPECT_EQ(0, open_block_input(&input, blocks));
    EXPECT_EQ(0, open_mq_reader(&reader, stream));
    MqRecord want;
    long framelen = block_framelen(&input);
    const unsigned char *peaks = framelen >= 0 ? block_peaks(&input, framelen) : nullptr;
    // Differing peaks are counted and reported once at the end, which keeps a misread file of
    // 120000 records from printing a failure for each.
    long mismatched = 0;
    while (peaks != nullptr) {
        // Taken before the current peaks are compared. The pointer from block_peaks has to stay
        // valid across this call, even when the call has to bring in the next block.
        long next = block_framelen(&input);
        if (read_mq_record(&reader, &want) != 1 || static_cast<size_t>(framelen) != want.size()) {
            ADD_FAILURE() << path << ": record " << input.reader.records_read - 1 << " is not the stream's";
            break;
        }
        for (size_t i = 0; i < want.size(); i++) {
            // A peak takes 14 bytes, big-endian: amplitude at 0, frequency at 4, phase at 8 and
            // the 16-bit link at 12.
            const unsigned char *at = peaks + i * MQ_PEAK_RECORD_SIZE;
            mismatched += be_float_at(at) != want[i].amp || be_float_at(at + 4) != want[i].freq ||
                          be_float_at(at + 8) != want[i].phase || static_cast<int16_t>(be16_at(at + 12)) != want[i].link;
        }
        framelen = next;
        // framelen may be unusable once the ending is set, so the peaks are asked for only while
        // records are still going. A null pointer from here also ends the loop, as when the file
        // stops inside the peaks.
        peaks = input.reader.ending == RECORDS_GOING ? block_peaks(&input, framelen) : nullptr;
    }
    EXPECT_EQ(0, mismatched) << path;
    // The streaming reader must have nothing more to give either. Without this call, a block
    // reader that stopped early could pass as long as its records agreed up to there.
    EXPECT_EQ(0, read_mq_record(&reader, &want)) << path;
    // The text is built while the input is still open and is returned after both readers are
    // closed.
    std::string text = records_ending_text(&input.reader);
    if (ending != nullptr)
        *ending = input.reader.ending;
    EXPECT_EQ(reader.ending, input.reader.ending) << path;
    EXPECT_EQ(reader.records_read, input.reader.records_read) << path;
    EXPECT_EQ(records_ending_text(&reader), text) << path;
    close_block_input(&input);
    close_mq_reader(&reader);
    std::fclose(blocks);
    std::fclose(stream);
    return text;
}

// Files of several blocks: a first record of 0 to 7 peaks shifts the
// one-peak records after it (16 bytes each) so that, whatever the block's
// size, some block ends at every offset of its parity inside a record, the
// framelen split included. Then a file of records of mixed sizes, cut at
// lengths across it and at each of its last bytes, and with framelens out of
// range: the same records and the same words for where they stop.
TEST(MqeditBlockInput, RecordsAcrossBlocksAsTheStreamingReaderReadsThem)
{
    TempDir dir;
    const HeadFile head = default_head();
    // The first record takes 2 + 14 * first bytes. Modulo 16 that is 2, 0, 14, 12, 10, 8, 6 and 4
    // for first = 0 to 7, so the eight files place the later records at every even offset.
    for (size_t first = 0; first < 8; first++) {
        std::vector<size_t> counts(120000, 1);
        counts[0] = first;
        std::string path = dir.file("ones.mq", mq_bytes(head, numbered_records(counts)));
        // A clean end has an empty text.
        EXPECT_EQ("", expect_blocks_as_stream(path));
    }
    std::vector<size_t> counts;
    // 7919 leaves 6 when divided by 41, so the sizes run 0, 6, 12, 18, 24, 30, 36, 1 and so on,
    // and every 41 records in a row go through all the sizes once.
    for (size_t k = 0; k < 9000; k++)
        counts.push_back((k * 7919) % 41);   // 0 to 40 peaks, empty records among them
    Bytes whole = mq_bytes(head, numbered_records(counts));
    const size_t header = mq_bytes_header_length(head);
    // starts[k] is the offset of record k. It has one entry more than counts, the last being the
    // length of the whole file.
    std::vector<size_t> cuts, starts = {header};
    for (size_t count : counts)
        starts.push_back(starts.back() + 2 + count * MQ_PEAK_RECORD_SIZE);
    // The first cut is at the header's end, which leaves a file with no records. The step is odd,
    // so later cuts fall on odd offsets as well as even ones.
    for (size_t length = header; length < whole.size(); length += 9973)
        cuts.push_back(length);
    // At the start of each of the last records, inside its framelen, after
    // it, and inside its first peak.
    for (size_t k = counts.size() - 4; k < counts.size(); k++)
        for (size_t into : {0, 1, 2, 9})
            cuts.push_back(starts[k] + into);
    // The last record holds 38 peaks, or 534 bytes, so all forty of these cuts fall among its
    // peaks.
    for (size_t back = 1; back <= 40; back++)
        cuts.push_back(whole.size() - back);
    std::set<RecordsEnding> endings;
    for (size_t length : cuts) {
        RecordsEnding ending;
        expect_blocks_as_stream(dir.file("cut.mq", Bytes(whole.begin(), whole.begin() + static_cast<long>(length))),
                                &ending);
        endings.insert(ending);
    }
    // Shows that the cuts really produced each of the three ways to stop, and no other. The
    // comparison inside the helper would hold just as well if every cut had ended alike.
    EXPECT_EQ((std::set<RecordsEnding>{RECORDS_END_CLEAN, RECORDS_END_IN_FRAMELEN, RECORDS_END_IN_PEAKS}), endings);
    // The nearest values outside the range on either side.
    for (int16_t bad : {int16_t{-1}, static_cast<int16_t>(MQ_MAX_PEAKS + 1)}) {
        Bytes damaged = whole;
        size_t at = starts[6000];
        // framelen is stored high byte first. The conversion to uint16_t comes before the shift so
        // that -1 becomes 0xFFFF and is written as the bytes FF FF.
        damaged[at] = static_cast<unsigned char>(static_cast<uint16_t>(bad) >> 8);
        damaged[at + 1] = static_cast<unsigned char>(bad);
        EXPECT_EQ("record 6000: framelen " + std::to_string(bad) + " is outside 0 to " + std::to_string(MQ_MAX_PEAKS),
                  expect_blocks_as_stream(dir.file("bad.mq", damaged)));
    }
}

TEST(MqeditEdits, EachEditDoesWhatItSays)
{
    TempDir dir;
    std::string tone = converted(dir, FIXTURES + "/mqsynth/harmonic.sdif", FIXTURES + "/mqsynth/hetro.head",
                                 "tone.mq");
    std::string crossing = FIXTURES + "/golden/synth_crossing.mq";
    // A band whose ends are frequencies of peaks, which it keeps.
    std::vector<FrameRecord> crossing_records = records_of(read_file(crossing));
    // Static so that the check lambdas below can use the limits without capturing them.
    static double band_low, band_high;
    band_low = crossing_records[20][10].freq;
    band_high = crossing_records[30][25].freq;
    char band[80];
    // 17 significant digits give back the same double when parsed. With fewer, a limit could round
    // past the very peak it was taken from, and that peak would be lost from the band.
    std::snprintf(band, sizeof band, "%.17g:%.17g", band_low, band_high);
    ASSERT_LT(band_low, band_high);
    std::vector<std::pair<std::string, EditCase>> cases = {
        {tone, {"transposed +700 cents", {"--transpose", "700"}, expect_transposed}},
        {tone, {"stretched x2", {"--stretch", "2"}, expect_stretched}},
        {crossing,
         {"tracks of 5 records or more",
          {"--min-length", "5"},
          [](const std::string &in, const std::string &out, const TempDir &) {
              std::vector<std::vector<long>> tracks = csv_tracks(in);
              // A track has one peak in each record it passes through, so the number of its peaks
              // is its length in records.
              std::map<long, long> length;
              for (const auto &record : tracks)
                  for (long t : record)
                      length[t]++;
              long short_ones = 0;
              for (const auto &t : length)
                  short_ones += t.second < 5;
              // Makes sure the fixture has enough short tracks for the step to matter. Otherwise
              // an mqedit that dropped nothing could pass.
              EXPECT_GT(short_ones, 100);
              std::vector<FrameRecord> a = records_of(read_file(in)), b = records_of(read_file(out));
              ASSERT_EQ(a.size(), b.size());
              for (size_t k = 0; k < a.size(); k++) {
                  std::vector<PeakRecord> want;
                  for (size_t i = 0; i < a[k].size(); i++)
                      if (length[tracks[k][i]] >= 5)
                          want.push_back(a[k][i]);
                  ASSERT_EQ(want.size(), b[k].size()) << "record " << k;
                  for (size_t i = 0; i < want.size(); i++)
                      EXPECT_EQ(float_bits(want[i].freq), float_bits(b[k][i].freq));
              }
              expect_sound(out);
          }}},
        {crossing,
         {"a band",
          {"--band", band},
          [](const std::string &in, const std::string &out, const TempDir &) {
              expect_kept_peaks(in, out, 0, [](size_t, size_t, const PeakRecord &p) {
                  return p.freq >= band_low && p.freq <= band_high;
              });
              bool low_kept = false, high_kept = false;
              for (const FrameRecord &r : records_of(read_file(out)))
                  for (const PeakRecord &p : r) {
                      // Zero-amplitude peaks are included here, unlike in expect_kept_peaks: the
                      // ends added to a cut track must lie inside the band too.
                      EXPECT_TRUE(p.freq >= band_low && p.freq <= band_high) << p.freq;
                      low_kept = low_kept || (p.freq == static_cast<float>(band_low) && p.amp != 0);
                      high_kept = high_kept || (p.freq == static_cast<float>(band_high) && p.amp != 0);
                  }
              EXPECT_TRUE(low_kept && high_kept);
          }}},
        {crossing,
         {"records 10 to 30",
          {"--frames", "10:30"},
          [](const std::string &in, const std::string &out, const TempDir &) {
              // Both limits of --frames are inclusive. first is 9 because the output opens with
              // one extra record ahead of record 10, for the new track starts.
              expect_kept_peaks(in, out, 9, [](size_t k, size_t, const PeakRecord &) { return k >= 10 && k <= 30; });
              Bytes ia = read_file(in), ib = read_file(out);
              std::vector<FrameRecord> a = records_of(ia), b = records_of(ib);
              ASSERT_EQ(23u, b.size());   // records 9 to 31, the outer two holding the new ends
              EXPECT_EQ(23, get_be32(ib, header_length_of(ib) - 4));   // nframes
              double period = value_of(ia, 6);
              // Each record removed shortens the file by one period: 9 before record 9, and those
              // after record 31. If the input had 100 records that would be 9 + 68 = 77 periods.
              EXPECT_FLOAT_EQ(static_cast<float>(value_of(ia, 3) - (9 + (a.size() - 1 - 31)) * period), value_of(ib, 3));
              for (size_t j : {size_t{0}, size_t{22}}) {
                  EXPECT_FALSE(b[j].empty());
                  for (const PeakRecord &p : b[j])
                      EXPECT_EQ(0.0f, p.amp);
              }
              // The births' phases run back one period from the first kept
              // peak, the deaths' as the converter's: minus 2 pi f T.
              for (const PeakRecord &birth : b[0]) {
                  ASSERT_TRUE(birth.link > 0 && static_cast<size_t>(birth.link) <= b[1].size());
                  const PeakRecord &first = b[1][static_cast<size_t>(birth.link - 1)];
                  EXPECT_NEAR(0.0, std::remainder(birth.phase - first.phase - 2 * M_PI * first.freq * period, 2 * M_PI),
                              1e-3);
              }
              // Output record 21 is input record 30, the last one kept. Peaks already at amplitude
              // 0 there are ends of their own and need no added death.
              for (const PeakRecord &last : b[21])
                  if (last.amp != 0) {
                      ASSERT_TRUE(last.link > 0 && static_cast<size_t>(last.link) <= b[22].size());
                      const PeakRecord &death = b[22][static_cast<size_t>(last.link - 1)];
                      EXPECT_NEAR(0.0,
                                  std::remainder(death.phase - last.phase + 2 * M_PI * last.freq * period, 2 * M_PI),
                                  1e-3);
                  }
          }}},
        {tone,
         {"a gain",
          {"--gain", "-6"},
          [](const std::string &in, const std::string &out, const TempDir &) {
              std::vector<FrameRecord> a = records_of(read_file(in)), b = records_of(read_file(out));
              ASSERT_EQ(a.size(), b.size());
              // -6 dB is a factor of 10^(-0.3), about 0.501.
              float g = static_cast<float>(std::pow(10.0, -6.0 / 20));
              for (size_t k = 0; k < a.size(); k++)
                  for (size_t i = 0; i < a[k].size(); i++) {
                      EXPECT_FLOAT_EQ(a[k][i].amp * g, b[k][i].amp);
                      EXPECT_EQ(float_bits(a[k][i].phase), float_bits(b[k][i].phase));
                  }
          }}},
        {tone,
         {"transposed past half the sample rate",
          {"--transpose", "4800"},
          [](const std::string &, const std::string &out, const TempDir &) {
              Bytes mq = read_file(out);
              // The limit itself is excluded: a peak at exactly half the sample rate must be gone
              // as well. In this tone the seventh harmonic, 1540 Hz, would land at 24640 Hz, while
              // the sixth stays below at 21120 Hz.
              for (const FrameRecord &r : records_of(mq))
                  for (const PeakRecord &p : r)
                      EXPECT_LT(p.freq, value_of(mq, 2) / 2);
              expect_sound(out);
          }}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.second.name);
        std::string out = dir / "edited.mq";
        // A copy, so the paths are not added to the steps of the case itself.
        std::vector<std::string> args = c.second.steps;
        args.insert(args.end(), {c.first, out});
        CliResult r = mqedit(args);
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_EQ("", r.err);
        // An ASSERT failing inside a check leaves only that check, so the remaining cases still
        // run.
        c.second.check(c.first, out, dir);
    }
}

TEST(MqeditEdits, SummaryLineCountsTracks)
{
    TempDir dir;
    std::string tone = converted(dir, FIXTURES + "/mqsynth/harmonic.sdif", FIXTURES + "/mqsynth/hetro.head",
                                 "tone.mq");
    std::string out = dir / "out.mq";
    CliResult r = mqedit({"--transpose", "4800", "--drop-tracks", "1", tone, out});
    ASSERT_EQ(0, r.status) << r.err;
    std::vector<std::vector<long>> in_tracks = csv_tracks(tone), out_tracks = csv_tracks(out);
    // Only the sizes of these sets go into the expected line. The numbers in kept are those mqdump
    // gives the output's tracks and need not match the numbers in the input.
    std::set<long> all, kept, ended;
    std::vector<FrameRecord> in_records = records_of(read_file(tone));
    for (size_t k = 0; k < in_tracks.size(); k++)
        for (size_t i = 0; i < in_tracks[k].size(); i++) {
            // Tracks at or over the limit are worked out from the input: 4800 cents are four
            // octaves, a factor of 2^4 = 16, so a peak at 1378.125 Hz or above counts as ended.
            // Track 1 is left out of that count because --drop-tracks removes it.
            all.insert(in_tracks[k][i]);
            // At four times the frequency, at or above half of 44100 Hz.
            if (in_tracks[k][i] != 1 && in_records[k][i].freq * 16.0 >= 22050)
                ended.insert(in_tracks[k][i]);
        }
    for (const auto &record : out_tracks)
        kept.insert(record.begin(), record.end());
    // With no track reaching the limit, the count of ended tracks in the summary would go
    // untested.
    EXPECT_GE(ended.size(), 2u);
    Bytes mq = read_file(out);
    long peaks = 0;
    for (const FrameRecord &rec : records_of(mq))
        peaks += static_cast<long>(rec.size());
    char want[200];
    // Dropped is every input track that has no counterpart in the output, track 1 among them.
    // Ended is counted separately, so a track lying wholly above the limit adds to both figures.
    std::snprintf(want, sizeof want,
                  "mqedit: %s: %zu records, %ld peaks: %zu of %zu tracks kept, %zu dropped, 0 cut, %zu ended at 0 Hz "
                  "or half the sample rate; changed: frequency\n",
                  out.c_str(), records_of(mq).size(), peaks, kept.size(), all.size(), all.size() - kept.size(),
                  ended.size());
    EXPECT_EQ(want, r.out);
}

TEST(MqeditEditsFile, StepsEqualTheCommandLine)
{
    TempDir dir;
    std::string in = FIXTURES + "/golden/synth_crossing.mq";
    std::string edits = dir / "edits.json";
    {
        FILE *f = std::fopen(edits.c_str(), "w");
        // Covers values written as JSON numbers and as strings, such as -250.5 and "12", and a
        // gain limited to tracks by a second key in the same step.
        std::fputs("{\"mqedit\": 1, \"steps\": [{\"frames\": \"5:40\"}, {\"min-length\": 4},\n"
                   " {\"band\": \"300:3000\"}, {\"drop-tracks\": \"2,7-9\"}, {\"transpose\": -250.5},\n"
                   " {\"gain\": 3, \"tracks\": \"10-400\"}, {\"shift\": \"12\"}, {\"stretch\": 1.5},\n"
                   " {\"min-level\": -60}]}\n",
                   f);
        std::fclose(f);
    }
    CliResult a = mqedit({"--edits", edits, in, dir / "a.mq"});
    ASSERT_EQ(0, a.status) << a.err;
    CliResult b = mqedit({"--frames", "5:40", "--min-length=4", "--band", "300:3000", "--drop-tracks", "2,7-9",
                          "--transpose", "-250.5", "--edits", dir / "gain.json", in, dir / "b.mq"});
    // The same options minus the later steps, run to show that a missing edits file fails the
    // whole command.
    EXPECT_EQ(2, b.status);   // gain.json does not exist yet
    {
        FILE *f = std::fopen((dir / "gain.json").c_str(), "w");
        // The keys stand in the other order here than in edits.json, and must be accepted all the
        // same.
        std::fputs("{\"steps\": [{\"gain\": 3, \"tracks\": \"10-400\"}], \"mqedit\": 1}", f);
        std::fclose(f);
    }
    // --edits stands exactly where the gain step stands in edits.json, between transpose and
    // shift, so both commands run the same steps in the same order. --min-length=4 also tries the
    // form with an equals sign.
    b = mqedit({"--frames", "5:40", "--min-length=4", "--band", "300:3000", "--drop-tracks", "2,7-9", "--transpose",
                "-250.5", "--edits", dir / "gain.json", "--shift", "12", "--stretch", "1.5", "--min-level", "-60", in,
                dir / "b.mq"});
    ASSERT_EQ(0, b.status) << b.err;
    EXPECT_TRUE(read_file(dir / "a.mq") == read_file(dir / "b.mq"));
    // Rules out that the two outputs agree merely because neither command changed anything.
    EXPECT_FALSE(read_file(dir / "a.mq") == read_file(in));
    expect_sound(dir / "a.mq");

    // A gain limited to tracks changes those alone.
    {
        FILE *f = std::fopen((dir / "some.json").c_str(), "w");
        std::fputs("{\"mqedit\": 1, \"steps\": [{\"gain\": -20, \"tracks\": \"3-5,100\"}]}", f);
        std::fclose(f);
    }
    CliResult c = mqedit({"--edits", dir / "some.json", in, dir / "c.mq"});
    ASSERT_EQ(0, c.status) << c.err;
    std::vector<std::vector<long>> tracks = csv_tracks(in);
    std::vector<FrameRecord> ra = records_of(read_file(in)), rc = records_of(read_file(dir / "c.mq"));
    ASSERT_EQ(ra.size(), rc.size());
    for (size_t k = 0; k < ra.size(); k++)
        for (size_t i = 0; i < ra[k].size(); i++) {
            long t = tracks[k][i];
            // -20 dB is a factor of 0.1. The product is formed in double and rounded to float
            // once, and the result is compared exactly; peaks of the other tracks must keep their
            // amplitude to the last bit of value.
            float want = (t >= 3 && t <= 5) || t == 100 ? static_cast<float>(ra[k][i].amp * 0.1) : ra[k][i].amp;
            EXPECT_EQ(want, rc[k][i].amp) << "track " << t;
        }
}

TEST(MqeditErrors, StatusAndMessage)
{
    TempDir dir;
    std::string in = FIXTURES + "/worked_example.mq";
    std::string out = dir / "out.mq";
    Bytes whole = read_file(in);
    // The last record needs 3 * 14 = 42 bytes of peaks. Five bytes fewer leave 37, the figures in
    // the message expected below.
    std::string cut = dir.file("cut.mq", Bytes(whole.begin(), whole.end() - 5));
    std::string bad_json = dir / "bad.json";
    write_file(bad_json, Bytes{'{', '"'});
    std::string unknown_step = dir / "unknown.json";
    std::string text = "{\"mqedit\": 1, \"steps\": [{\"transpoze\": 100}]}";
    write_file(unknown_step, Bytes(text.begin(), text.end()));
    struct Case {
        std::vector<std::string> args;
        std::string message;   // the start of standard error
    };
    const Case cases[] = {
        {{"--bogus", in, out}, "mqedit: unknown option --bogus\nTry 'mqedit --help' for more information.\n"},
        {{"--transpose"}, "mqedit: --transpose needs an interval in cents\n"},
        {{"--transpose", "up", in, out}, "mqedit: invalid value for --transpose (an interval in cents): up\n"},
        {{"--stretch", "0", in, out}, "mqedit: invalid value for --stretch (a factor above 0): 0\n"},
        {{"--band", "900:100", in, out}, "mqedit: invalid value for --band (a band LOW:HIGH in Hz, 0 <= LOW <= HIGH)"},
        {{"--tracks", "3-1", in, out}, "mqedit: invalid value for --tracks"},
        {{"--min-length", "0", in, out}, "mqedit: invalid value for --min-length"},
        {{in}, "mqedit: "},
        {{dir / "none.mq", out}, "mqedit: " + dir / "none.mq" + ": No such file or directory\n"},
        {{FIXTURES + "/worked_example.sdif", out},
         "mqedit: " + FIXTURES + "/worked_example.sdif: this is an SDIF file, not an MQ file\n"},
        {{cut, out}, "mqedit: " + cut + ": record 4: incomplete"},
        // The survey reads the records its own way, and says the same.
        {{"--min-length", "2", cut, out},
         "mqedit: " + cut + ": record 4: incomplete, framelen 3 needs 42 bytes of peaks, the file holds 37\n"},
        {{"--frames", "9:", in, out}, "mqedit: --frames selects no record: " + in + " holds 5 records\n"},
        {{"--edits", bad_json, in, out}, "mqedit: " + bad_json + ": not a JSON document\n"},
        {{"--edits", unknown_step, in, out}, "mqedit: " + unknown_step + ": step 1: unknown step \"transpoze\"\n"},
        {{in, in}, "mqedit: " + in + ": will not write over the input file\n"},
    };
    for (const Case &c : cases) {
        CliResult r = mqedit(c.args);
        EXPECT_EQ(2, r.status) << c.args[0];
        // rfind from position 0 succeeds only when the message stands at the very start, so text
        // after it is allowed but nothing before it.
        EXPECT_EQ(0u, r.err.rfind(c.message, 0)) << r.err;
        EXPECT_EQ("", r.out);
    }
    // The last case names the input as its own output, so this shows that the refusal came before
    // anything was written.
    EXPECT_TRUE(read_file(in) == whole);
    // Just the three files the test made itself: none of the failed runs left an out.mq or a
    // temporary file.
    EXPECT_EQ(std::vector<std::string>({"bad.json", "cut.mq", "unknown.json"}), dir.names());
}

TEST(MqeditOutput, OldOutputKeptOnFailureNothingLeftBehind)
{
    TempDir dir;
    Bytes whole = read_file(FIXTURES + "/worked_example.mq");
    std::string cut = dir.file("cut.mq", Bytes(whole.begin(), whole.end() - 5));
    std::string out = dir.file("out.mq", Bytes{'o', 'l', 'd'});
    CliResult r = mqedit({"--gain", "-3", cut, out});
    // The cut lies in the last record, so the failure comes after earlier records could already
    // have been processed. The old output must still be whole then.
    EXPECT_EQ(2, r.status);
    EXPECT_TRUE(read_file(out) == (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(std::vector<std::string>({"cut.mq", "out.mq"}), dir.names());
    // A link to the input under another name is the input too.
    std::string in = dir.file("in.mq", whole);
    std::filesystem::create_symlink(in, dir / "alias.mq");
    // The paths differ as strings, so a comparison of names alone would not notice that writing
    // the output would destroy the input.
    r = mqedit({"--gain", "-3", in, dir / "alias.mq"});
    EXPECT_EQ(2, r.status);
    EXPECT_TRUE(read_file(in) == whole);
    // Written through a pipe, the header still holds the figures.
    r = run_program("/bin/sh", {"-c", std::string(MQEDIT_BIN) + " --gain -6 " + in + " /dev/stdout | cat > " +
                                          (dir / "piped.mq") + " && " + MQEDIT_BIN + " --gain -6 " + in + " " +
                                          (dir / "plain.mq")});
    // The status of a pipeline is that of its last command, here cat, so a failure of the first
    // mqedit would not show in it. The comparison of the two files below is what covers that run.
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(read_file(dir / "plain.mq") == read_file(dir / "piped.mq"));
    // Header value 4 goes with the amplitudes, so the gain of -6 dB must scale it by the same
    // factor of about 0.501.
    EXPECT_FLOAT_EQ(value_of(whole, 4) * std::pow(10.0f, -6.0f / 20), value_of(read_file(dir / "plain.mq"), 4));
}

} // namespace

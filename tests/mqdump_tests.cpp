// mqdump: its command line, the golden text, --stats, --csv, --json and
// --sdif forms, the problems --check finds, the SVG picture at any size,
// every file trackweld writes passing --check and coming back whole from
// --sdif, and a reader that survives any cut or damaged byte.
// The exhaustive sweeps call the program's run in-process; the rest runs the
// built program.
//
// tests/fixtures/worked_example.mq is trackweld's output, with
// SOURCE_DATE_EPOCH=0, for three 10 ms frames (100, 200, 300 Hz, then 101,
// 250, 305 Hz twice, with phases) and default_head() whose string 8 is
// "say \"hi\"\t\\ \x01\xe9"; the .txt, .stats.txt, .csv, .json, .check.json,
// .svg and .sdif files beside it are the golden outputs of mqdump, checked by
// hand against the record layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "mqdump/check.h"
#include "mqdump/mqdump.h"
#include "mqdump/record_walk.h"
#include "mqdump/svg_axes.h"
#include "support/cli_runner.h"
#include "support/fixture_builder.h"
#include "support/in_process.h"
#include "support/mq_builder.h"
#include "support/mq_records.h"
#include "support/sample_inputs.h"
#include "support/split_mix.h"
#include "support/temp_dir.h"
#include "support/xml_check.h"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// FIXTURE_DIR is a string literal from the build, joined to the file name when compiled. Messages
// repeat the path as it was given on the command line, so the expected texts below are built from
// this same string. The golden JSON and SVG hold the bare file name instead, and GoldenJsonAndSdif
// replaces the path before it compares.
const std::string WORKED = FIXTURE_DIR "/worked_example.mq";
// The last line of standard error after a usage error. A file that can't be opened or read gets
// its message without this line, which is how the expected texts tell the two kinds of status 2
// apart.
const std::string TRY_HELP = "Try 'mqdump --help' for more information.\n";

// Starts the built program as a process of its own, so its real exit status and streams are
// tested. The sweeps that run thousands of times use mqdump_in_process instead.
CliResult mqdump(const std::vector<std::string> &args)
{
    return run_program(MQDUMP_BIN, args);
}

std::string text_of(const Bytes &bytes)
{
    // Built from the iterator range, so NUL bytes in the middle are kept and a comparison covers
    // the whole file.
    return std::string(bytes.begin(), bytes.end());
}

// The program's run in-process, with its output and messages captured.
CliResult mqdump_in_process(std::vector<std::string> args, FILE *out = nullptr)
{
    // With out left null the output is captured for the result. FailedOutputIsNotSuccess passes a
    // stream of its own, so that writes to standard output fail.
    return run_in_process(run_mqdump, "mqdump", std::move(args), out);
}

std::vector<std::string> lines_of(const std::string &text)
{
    // getline drops the newline and also returns a last line that has none: "a\nb\n" and "a\nb"
    // both give two lines, and empty text gives none. A count of lines therefore doesn't prove
    // that the text ended in a newline.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

size_t count_of(const std::string &text, const std::string &what)
{
    // Counts matches that don't overlap, since the search goes on after the whole match: "L" in
    // "M1 2L3 4L5 6" gives 2. The text searched for must not be empty, because the position would
    // then stand still and the loop would not end.
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        n++;
    return n;
}

// Offsets at which a record starts, and the file's end, after the header.
std::vector<size_t> record_boundaries(const Bytes &mq, size_t header_length)
{
    // Steps from record to record by the big-endian 16-bit framelen: 2 bytes for the count, then
    // 14 for each peak. A record of 2 peaks at offset 500 puts the next boundary at 500 + 2 + 28 =
    // 530. The result has one entry more than there are records.
    std::vector<size_t> at = {header_length};
    while (at.back() < mq.size())
        at.push_back(at.back() + 2 + 14 * static_cast<size_t>(get_be16(mq, at.back())));
    // The last step must land exactly on the end of the file. A miss means that header_length is
    // wrong or the file isn't whole, and the offsets can't be used to judge a cut.
    EXPECT_EQ(mq.size(), at.back());
    return at;
}

size_t worked_header_length()
{
    // The header has no fixed length, because its strings are stored at their own lengths. This
    // head must therefore carry the same string 8 (index 7) as the fixture, or all record
    // boundaries computed from the result would be shifted.
    HeadFile head = default_head();
    head.strings[7] = "say \"hi\"\t\\ \x01\xe9";
    return mq_header_length(head);
}

// The small sound file the corruptions start from: two tracks over three
// records, born and dying on zero-amplitude peaks.
HeadFile small_head()
{
    // Index i of strings is string i + 1 in messages. nframes must agree with the number of
    // records written after the header, here the three of small_records(), or --check reports the
    // header as well. Tests that write another number of records and expect a sound file set
    // values[9] themselves.
    HeadFile head = default_head();
    // The newline at the end belongs to the string. JsonStringsAndValues expects it back
    // unchanged.
    head.strings[9] = "Thu Jan 01 00:00:00 1970\n";
    head.values[5] = float_bits(0.01f);   // frame_period
    head.values[9] = 3;                   // nframes
    return head;
}

std::vector<MqRecordRows> small_records()
{
    // Each row is amp, freq, phase, link. A link is the position, counted from 1, of the track's
    // peak in the next record, and 0 ends the track. Amplitudes are zero in the first and last
    // record because --check reports a nonzero peak that no link reaches or that links nowhere.
    return {{{0, 100, 0, 1}, {0, 200, 0, 2}},
            {{0.5f, 100, 0.125f, 1}, {0.25f, 200, 0.25f, 2}},
            {{0, 100, 0.25f, 0}, {0, 200, 0.5f, 0}}};
}

// The path data of the level paths, joined.
std::string path_data(const std::string &svg)
{
    // The paths are joined without a separator, so the command letters can be counted over the
    // whole picture: L for a link drawn by itself, l for a merged step, M for the start of a run.
    std::string data;
    for (size_t at = svg.find("<path "); at != std::string::npos; at = svg.find("<path ", at + 1)) {
        // The space before d keeps the search from stopping at an attribute such as id, and the 4
        // skips the space, the d, the equals sign and the quote. A path without a d attribute is
        // not expected here.
        size_t d = svg.find(" d=\"", at) + 4;
        data += svg.substr(d, svg.find('"', d) - d);
    }
    return data;
}

} // namespace

TEST(MqdumpCommandLine, UsageErrorsAndHelp)
{
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // The texts are compared whole, so the wording and the argument quoted in it are fixed here.
    // The twenty nines exceed the largest 64-bit number, about 1.8e19, and must be refused rather
    // than wrapped round to some record. The directory in the last case opens, but the first read
    // fails, so its error is reported as a fault of the header.
    std::vector<Case> cases = {
        {{}, "mqdump: no MQ file given\n" + TRY_HELP},
        {{WORKED, WORKED}, "mqdump: only one MQ file may be given\n" + TRY_HELP},
        {{"--bogus", WORKED}, "mqdump: unknown option --bogus\n" + TRY_HELP},
        {{"-x", WORKED}, "mqdump: unknown option -x\n" + TRY_HELP},
        {{"--check=yes", WORKED}, "mqdump: unknown option --check=yes\n" + TRY_HELP},
        {{"--check", "--stats", WORKED},
         "mqdump: only one of --header, --stats, --check, --csv and --svg may be given\n" + TRY_HELP},
        {{"--csv", "--svg", "a.svg", WORKED},
         "mqdump: only one of --header, --stats, --check, --csv and --svg may be given\n" + TRY_HELP},
        {{WORKED, "--svg"}, "mqdump: option --svg needs the name of the SVG file to write\n" + TRY_HELP},
        {{"--svg=", WORKED}, "mqdump: option --svg needs the name of the SVG file to write\n" + TRY_HELP},
        {{WORKED, "--frames"}, "mqdump: option --frames needs a range FIRST:LAST\n" + TRY_HELP},
        {{"--frames", "3", WORKED}, "mqdump: invalid record range for --frames: 3\n" + TRY_HELP},
        {{"--frames=2:1", WORKED}, "mqdump: invalid record range for --frames: 2:1\n" + TRY_HELP},
        {{"--frames", "-1:2", WORKED}, "mqdump: invalid record range for --frames: -1:2\n" + TRY_HELP},
        {{"--frames", "1:2:3", WORKED}, "mqdump: invalid record range for --frames: 1:2:3\n" + TRY_HELP},
        {{"--frames", "x:", WORKED}, "mqdump: invalid record range for --frames: x:\n" + TRY_HELP},
        {{"--frames", "99999999999999999999:", WORKED},
         "mqdump: invalid record range for --frames: 99999999999999999999:\n" + TRY_HELP},
        {{"--frames", "1:2", "--check", WORKED},
         "mqdump: --frames applies only to the record dump, --csv, --svg and --html\n" + TRY_HELP},
        {{"--stats", "--frames", "1:2", WORKED},
         "mqdump: --frames applies only to the record dump, --csv, --svg and --html\n" + TRY_HELP},
        {{dir.path + "/missing.mq"}, "mqdump: " + dir.path + "/missing.mq: No such file or directory\n"},
        {{"--check", dir.path}, "mqdump: " + dir.path + ": not readable as an MQ file: header: Is a directory\n"},
    };
    for (const Case &c : cases) {
        std::string name = c.args.empty() ? "no arguments" : c.args[0] + " ...";
        CliResult r = mqdump(c.args);
        EXPECT_EQ(2, r.status) << name;
        EXPECT_EQ("", r.out) << name;
        EXPECT_EQ(c.err, r.err) << name;
    }

    // --help wins over the form before it, and the unknown option after it brings no error.
    CliResult help = mqdump({"--stats", "--help", "--bogus"});
    EXPECT_EQ(0, help.status);
    EXPECT_EQ("", help.err);
    // rfind with a start position of 0 can match only at the very beginning, so a result of 0
    // means that the text starts with this line. The same test for a prefix is used throughout the
    // tests.
    EXPECT_EQ(0u, help.out.rfind("usage: mqdump [--header | --stats | --check | --csv | --svg OUT.svg] "
                                 "[--frames FIRST:LAST] FILE.mq\n",
                                 0));
    // The newline and two spaces demand that the option starts a line of its own in the list. Its
    // mention in the usage line doesn't count.
    for (const char *option : {"--header", "--stats", "--check", "--csv", "--svg OUT.svg", "--frames FIRST:LAST"})
        EXPECT_NE(std::string::npos, help.out.find("\n  " + std::string(option))) << option;
}

TEST(MqdumpForms, GoldenTextStatsAndCsv)
{
    struct Case {
        std::vector<std::string> args;
        std::string golden;
    };
    // The options may stand before or after the file, and -- ends the options without changing the
    // form, so its golden file is that of the plain dump.
    for (const Case &c : {Case{{WORKED}, "worked_example.txt"}, Case{{"--stats", WORKED}, "worked_example.stats.txt"},
                          Case{{WORKED, "--csv"}, "worked_example.csv"}, Case{{"--", WORKED}, "worked_example.txt"}}) {
        CliResult r = mqdump(c.args);
        EXPECT_EQ(0, r.status) << c.golden;
        EXPECT_EQ("", r.err) << c.golden;
        EXPECT_EQ(text_of(read_file(FIXTURE_DIR "/" + c.golden)), r.out) << c.golden;
    }
}

// Values that are not finite take no part in the summary's extremes, and
// only amplitudes of zero (of either sign) are counted as zero.
TEST(MqdumpForms, StatsOfValuesThatAreNotFinite)
{
    TempDir dir;
    const float inf = INFINITY, nan = std::nanf("");
    std::vector<MqRecordRows> records = {{{0, 100, 0, 1}, {0, -inf, 0, 2}},
                                         {{0.5f, 150, 0, 1}, {inf, inf, 0, 2}, {-0.25f, nan, 0, 0}},
                                         {{-0.0f, 200, 0, 0}, {nan, 120, 0, 0}}};
    CliResult r = mqdump({"--stats", dir.file("odd.mq", mq_bytes(small_head(), records))});
    EXPECT_EQ(0, r.status) << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 6u) << r.out;
    EXPECT_EQ("peaks          7 (3 of zero amplitude)", lines[1]);
    EXPECT_EQ("frequency      100 to 200 Hz", lines[4]);
    EXPECT_EQ("largest peak   0.5 (one peak's amplitude, not the header's maxamp)", lines[5]);
}

// The extremes of records long enough to be taken several peaks at a
// time: values that are not finite anywhere in a record take no part, of 0
// and -0 the one met first stays, whichever comes later, and zero
// amplitudes of either sign are counted wherever they stand.
TEST(MqdumpForms, StatsExtremesOfLongRecords)
{
    const float inf = INFINITY, nan = std::nanf("");
    struct Case {
        const char *what;
        std::vector<float> amps, freqs;
        const char *frequency, *largest;
        int zeros;   // in each of the two records
    };
    const Case cases[] = {
        {"values not finite", {0.1f, inf, nan, 0.3f, -inf, 0.2f, 0.05f, nan, 0.01f},
         {100, inf, nan, -inf, 50, 300, nan, 20, 400}, "frequency      20 to 400 Hz", "largest peak   0.3", 0},
        {"zero amplitudes", {0.5f, 0, 0.25f, -0.0f, 0.1f, 0, 0.3f, 0.2f, 0}, {100, 200, 300, 400, 500, 600, 700, 800, 90},
         "frequency      90 to 800 Hz", "largest peak   0.5", 4},
        {"-0 first", {-0.0f, 0, -1, 0, -2, -3, 0, -0.0f, -1}, {-0.0f, 5, 7, 0, 9, 0, 3, 2, 1},
         "frequency      -0 to 9 Hz", "largest peak   -0", 5},
        {"0 first", {0, -0.0f, -1, -0.0f, -2, -3, 0, -0.0f, -1}, {0, 5, -0.0f, -0.0f, 9, 0, 3, 2, 1},
         "frequency      0 to 9 Hz", "largest peak   0", 5},
        {"-0 first in the last lane", {-1, -2, -3, -0.0f, 0, -1, -2, -3, 0}, {5, 6, 7, -0.0f, 0, 1, 2, 3, 0},
         "frequency      -0 to 7 Hz", "largest peak   -0", 3},
    };
    for (const Case &c : cases) {
        TempDir dir;
        MqRecordRows record;
        for (size_t i = 0; i < c.amps.size(); i++)
            record.push_back({c.amps[i], c.freqs[i], 0, 0});
        CliResult r = mqdump({"--stats", dir.file("long.mq", mq_bytes(small_head(), {record, record}))});
        EXPECT_EQ(0, r.status) << r.err;
        std::vector<std::string> lines = lines_of(r.out);
        ASSERT_GE(lines.size(), 6u) << r.out;
        EXPECT_EQ("peaks          18 (" + std::to_string(2 * c.zeros) + " of zero amplitude)", lines[1]) << c.what;
        EXPECT_EQ(c.frequency, lines[4]) << c.what;
        EXPECT_EQ(std::string(c.largest) + " (one peak's amplitude, not the header's maxamp)", lines[5]) << c.what;
    }
}

// A peak that no link reaches starts a track, even where the same place
// two records before was reached: here the third peak of the last record,
// after a third peak that ended its track.
TEST(MqdumpForms, StatsTracksStartWhereNoLinkReaches)
{
    TempDir dir;
    std::vector<MqRecordRows> records = {{{0.5f, 100, 0, 1}, {0.5f, 200, 0, 2}, {0.5f, 300, 0, 3}},
                                         {{0.5f, 100, 0, 1}, {0.5f, 200, 0, 2}, {0.5f, 300, 0, 0}},
                                         {{0.5f, 100, 0, 0}, {0.5f, 200, 0, 0}, {0.5f, 300, 0, 0}}};
    CliResult r = mqdump({"--stats", dir.file("tracks.mq", mq_bytes(small_head(), records))});
    EXPECT_EQ(0, r.status) << r.err;
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_GE(lines.size(), 4u) << r.out;
    EXPECT_EQ("tracks         4", lines[2]);
    EXPECT_EQ("track length   1 shortest, 2.25 mean, 3 longest (frames)", lines[3]);
}

// The axes' ticks: steps of 1, 2 or 5 times a power of ten, the fewest
// that keep to about the number asked for, and the scale's ends on whole
// steps around the values.
TEST(MqdumpSvg, AxisStepsOfOneTwoAndFive)
{
    struct Case {
        double lo, hi;
        double step, scale_lo, scale_hi;
    };
    for (const Case &c : {Case{0, 0.23, 0.05, 0, 0.25}, Case{0, 1.9, 0.2, 0, 2}, Case{0, 305, 50, 0, 350},
                          Case{0.04, 0.95, 0.1, 0, 1}, Case{-3, 7, 1, -3, 7}, Case{5, 5, 0.5, 5, 10}}) {
        AxisScale scale = nice_scale(c.lo, c.hi, 10, 0, 100);
        EXPECT_DOUBLE_EQ(c.step, scale.step) << c.lo << " to " << c.hi;
        EXPECT_DOUBLE_EQ(c.scale_lo, scale.lo) << c.lo << " to " << c.hi;
        EXPECT_DOUBLE_EQ(c.scale_hi, scale.hi) << c.lo << " to " << c.hi;
    }
}

TEST(MqdumpForms, HeaderAloneAndFrameRanges)
{
    std::string full = text_of(read_file(FIXTURE_DIR "/worked_example.txt"));
    std::vector<std::string> golden_csv = lines_of(text_of(read_file(FIXTURE_DIR "/worked_example.csv")));
    // The golden dump cut into the header and one section per record.
    std::string header = full.substr(0, full.find("record 0:"));
    std::vector<std::string> sections;
    // A section runs up to and including the newline before the next "record ", so the header and
    // the sections joined in order give the golden text again. The last section takes the rest of
    // the file.
    for (size_t at = full.find("record 0:"); at != std::string::npos;) {
        size_t next = full.find("\nrecord ", at);
        sections.push_back(full.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
        at = next == std::string::npos ? next : next + 1;
    }
    // Three frames give five records: one before them for the births and one after them for the
    // deaths. The check must stop the test on failure, because the loop below indexes sections 0
    // to 4.
    ASSERT_EQ(5u, sections.size());

    CliResult r = mqdump({"--header", WORKED});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(header, r.out);
    // Quotes, the tab and the backslash appear as backslash escapes, and the bytes 0x01 and 0xe9
    // as \x01 and \xe9, so the dump shows strings in printable ASCII. The literal here doubles
    // each backslash once more for C++.
    EXPECT_NE(std::string::npos, header.find("\n  string  8  \"say \\\"hi\\\"\\t\\\\ \\x01\\xe9\"\n"));
    EXPECT_NE(std::string::npos, header.find("\n  string 10  \"Thu Jan 01 00:00:00 1970\\n\"\n"));
    EXPECT_NE(std::string::npos, header.find("\n  value   9  value9        hex      0xcafebabe\n"));

    struct Range {
        std::string text;
        size_t first, last;   // records expected, inclusive; first > last for none
    };
    // Both ends are inclusive and either may be left out: ":1" is records 0 and 1, "3:" runs from
    // 3 to the last record, 4, and ":" is the whole file. "4:4" is a range of one record.
    for (const Range &range : {Range{"1:2", 1, 2}, Range{":1", 0, 1}, Range{"3:", 3, 4}, Range{":", 0, 4},
                               Range{"4:4", 4, 4}}) {
        std::string expected = header;
        for (size_t k = range.first; k <= range.last; k++)
            expected += sections[k];
        r = mqdump({"--frames", range.text, WORKED});
        EXPECT_EQ(0, r.status) << range.text;
        EXPECT_EQ(expected, r.out) << range.text;

        // The heading line stays whatever the range is.
        std::string expected_csv = golden_csv[0] + "\n";
        for (size_t i = 1; i < golden_csv.size(); i++) {
            // stoul stops at the first comma, so this is the frame number in the first column.
            // Rows are picked by that number and not by their place, since a record has one row
            // for each of its peaks.
            size_t frame = std::stoul(golden_csv[i]);
            if (frame >= range.first && frame <= range.last)
                expected_csv += golden_csv[i] + "\n";
        }
        // The text form took the range as a separate argument; here it is joined with an equals
        // sign, so both spellings are tested.
        r = mqdump({"--csv", "--frames=" + range.text, WORKED});
        EXPECT_EQ(0, r.status) << range.text;
        EXPECT_EQ(expected_csv, r.out) << range.text;
    }
}

TEST(MqdumpCheck, SoundFilesPass)
{
    TempDir dir;
    std::string small = dir.file("small.mq", mq_bytes(small_head(), small_records()));
    CliResult r = mqdump({"--check", small});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(small + ": sound, 3 records, 6 peaks\n", r.out);
    EXPECT_EQ("", r.err);

    r = mqdump({WORKED, "--check"});
    EXPECT_EQ(0, r.status);
    // The 17 peaks are more than the three partials in each of the five records: the partial that
    // dies and the one that is born in the middle each add a peak of zero amplitude.
    EXPECT_EQ(WORKED + ": sound, 5 records, 17 peaks\n", r.out);

    // No records at all, and a record of no peaks.
    HeadFile head = small_head();
    // nframes follows the number of records in both files, so the only thing put to the test is
    // that having no records, or no peaks, isn't itself a problem.
    head.values[9] = 0;
    r = mqdump({"--check", dir.file("empty.mq", mq_bytes(head, {}))});
    EXPECT_EQ(0, r.status) << r.out;
    head.values[9] = 1;
    r = mqdump({"--check", dir.file("one.mq", mq_bytes(head, {{}}))});
    EXPECT_EQ(0, r.status) << r.out;
}

TEST(MqdumpCheck, EachProblemIsFoundWhereItIs)
{
    using Records = std::vector<MqRecordRows>;
    const float nan = std::nanf("");
    const float inf = INFINITY;
    struct Case {
        const char *name;
        // Changes a fresh copy of the sound records and header. The tests expect the full list of
        // problems, so a change must not disturb anything it doesn't name.
        std::function<void(Records &, HeadFile &)> change;
        // These bytes are read as record 3, because the three records before them are whole. 0x1C
        // 0x01 is 0x1C01 = 7169, one over the limit; 0xFF 0xFF is -1 as a signed 16-bit number; a
        // single byte is half a framelen.
        Bytes tail;   // bytes appended after the records
        std::vector<std::string> problems;
    };
    auto none = [](Records &, HeadFile &) {};
    // Messages count records from 0 and peaks from 1, so r[1][1] is record 1 peak 2. One change
    // can cause two problems: link -1 in record 0 peak 1 is out of range, and record 1 peak 1, amp
    // 0.5, is no longer reached. With that link set to 0 only the second remains, since the peak
    // that now links nowhere has amplitude 0. The nframes value 0xFFFFFFFD is -3 when read as
    // signed.
    std::vector<Case> cases = {
        {"nframes", [](Records &, HeadFile &h) { h.values[9] = 4; }, {},
         {"header: nframes is 4 but the file holds 3 whole records"}},
        {"negative nframes", [](Records &, HeadFile &h) { h.values[9] = 0xFFFFFFFD; }, {},
         {"header: nframes is -3 but the file holds 3 whole records"}},
        {"framelen above 7168", none, {0x1C, 0x01, 0, 0}, {"record 3: framelen 7169 is outside 0 to 7168"}},
        {"negative framelen", none, {0xFF, 0xFF}, {"record 3: framelen -1 is outside 0 to 7168"}},
        {"record cut short", none, Bytes{0x00, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
         {"record 3: incomplete, framelen 2 needs 28 bytes of peaks, the file holds 20"}},
        {"a stray byte after the last record", none, {0x00},
         {"record 3: the file ends inside its framelen (1 of 2 bytes)"}},
        {"link past the next record", [](Records &r, HeadFile &) { r[1][1].link = 3; }, {},
         {"record 1 peak 2: link 3 is outside record 2 (2 peaks)"}},
        {"negative link", [](Records &r, HeadFile &) { r[0][0].link = -1; }, {},
         {"record 0 peak 1: link -1 is outside record 1 (2 peaks)",
          "record 1 peak 1: amp 0.5 is not zero but no link reaches the peak"}},
        {"the last record links on", [](Records &r, HeadFile &) { r[2][0].link = 1; }, {},
         {"record 2 peak 1: link 1, but no record follows the last record"}},
        {"two links reach one peak", [](Records &r, HeadFile &) { r[0][1].link = 1; }, {},
         {"record 0 peak 2: link 1 reaches record 1 peak 1, which peak 1 already reaches",
          "record 1 peak 2: amp 0.25 is not zero but no link reaches the peak"}},
        {"track starts on a nonzero peak", [](Records &r, HeadFile &) { r[0][0].link = 0; }, {},
         {"record 1 peak 1: amp 0.5 is not zero but no link reaches the peak"}},
        {"nonzero peak in record 0", [](Records &r, HeadFile &) { r[0][1].amp = 0.125f; }, {},
         {"record 0 peak 2: amp 0.125 is not zero but no link reaches the peak"}},
        {"track ends on a nonzero peak", [](Records &r, HeadFile &) { r[1][1].link = 0; }, {},
         {"record 1 peak 2: amp 0.25 is not zero but the peak links nowhere"}},
        {"nonzero peak in the last record", [](Records &r, HeadFile &) { r[2][0].amp = -0.5f; }, {},
         {"record 2 peak 1: amp -0.5 is not zero but the peak links nowhere"}},
        {"NaN frequency", [=](Records &r, HeadFile &) { r[1][0].freq = nan; }, {},
         {"record 1 peak 1: freq nan is not finite and positive"}},
        {"infinite frequency", [=](Records &r, HeadFile &) { r[2][1].freq = inf; }, {},
         {"record 2 peak 2: freq inf is not finite and positive"}},
        {"zero frequency", [](Records &r, HeadFile &) { r[0][0].freq = 0.0f; }, {},
         {"record 0 peak 1: freq 0 is not finite and positive"}},
        {"negative frequency", [](Records &r, HeadFile &) { r[1][1].freq = -200.0f; }, {},
         {"record 1 peak 2: freq -200 is not finite and positive"}},
        {"NaN amplitude", [=](Records &r, HeadFile &) { r[1][1].amp = nan; }, {},
         {"record 1 peak 2: amp nan is not finite"}},
        {"infinite amplitude", [=](Records &r, HeadFile &) { r[1][0].amp = -inf; }, {},
         {"record 1 peak 1: amp -inf is not finite"}},
        {"NaN phase", [=](Records &r, HeadFile &) { r[2][0].phase = nan; }, {},
         {"record 2 peak 1: phase nan is not finite"}},
        {"infinite phase", [=](Records &r, HeadFile &) { r[0][1].phase = inf; }, {},
         {"record 0 peak 2: phase inf is not finite"}},
        {"several problems, in file order",
         [=](Records &r, HeadFile &h) {
             // The changes are made out of order on purpose: the report must follow the file, with
             // the header first, then record 1 before record 2, and within one peak freq before
             // link. Link 5 also leaves record 2 peak 1 unreached, but its amplitude is 0, so that
             // adds no line.
             h.values[9] = 9;
             r[2][1].phase = nan;
             r[1][0].freq = 0.0f;
             r[1][0].link = 5;
         },
         {0x00},
         {"header: nframes is 9 but the file holds 3 whole records", "record 1 peak 1: freq 0 is not finite and positive",
          "record 1 peak 1: link 5 is outside record 2 (2 peaks)", "record 2 peak 2: phase nan is not finite",
          "record 3: the file ends inside its framelen (1 of 2 bytes)"}},
    };
    TempDir dir;
    for (const Case &c : cases) {
        // Fresh copies for each case, so that no change carries over into the next.
        Records records = small_records();
        HeadFile head = small_head();
        c.change(records, head);
        Bytes bytes = mq_bytes(head, records);
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        std::string path = dir.file("bad.mq", bytes);
        // The expected output is one line for each problem and then the verdict with their number,
        // in the singular for one.
        std::string expected;
        for (const std::string &p : c.problems)
            expected += p + "\n";
        size_t n = c.problems.size();
        expected += path + ": not sound, " + std::to_string(n) + (n == 1 ? " problem\n" : " problems\n");
        CliResult r = mqdump({"--check", path});
        // Problems found are a result and not a failure to run: status 1, with the list on
        // standard output and nothing on standard error. Status 2 is kept for files that can't be
        // checked at all.
        EXPECT_EQ(1, r.status) << c.name;
        EXPECT_EQ(expected, r.out) << c.name;
        EXPECT_EQ("", r.err) << c.name;
    }
}

TEST(MqdumpCheck, UnreadableHeaders)
{
    HeadFile head = small_head();
    Bytes good = mq_bytes(head, small_records());
    // The offset at which string 3 starts: the first two strings and their two NULs. The cut below
    // keeps two bytes from there, which ends inside the string only while string 3 of
    // default_head() has at least two characters.
    size_t string3 = head.strings[0].size() + head.strings[1].size() + 2;
    HeadFile long_string = head;
    // With 80 characters the NUL would be the 81st byte, one past the bound, which counts the NUL.
    long_string.strings[1] = std::string(80, 'x');
    HeadFile longest = head;
    longest.strings[1] = std::string(79, 'x');
    struct Case {
        const char *name;
        Bytes bytes;
        std::string fault;
    };
    // The last case leaves out a single byte, so 39 of the 40 bytes of values are there. The
    // header is refused unless it is complete.
    std::vector<Case> cases = {
        {"empty file", {}, "header: the file ends inside string 1"},
        {"cut inside string 3", Bytes(good.begin(), good.begin() + static_cast<long>(string3 + 2)),
         "header: the file ends inside string 3"},
        {"string of 80 characters", mq_bytes(long_string, small_records()), "header: string 2 has no NUL within 80 bytes"},
        {"cut inside the values",
         Bytes(good.begin(), good.begin() + static_cast<long>(mq_bytes_header_length(head) - 1)),
         "header: the file ends inside the ten values"},
    };
    TempDir dir;
    for (const Case &c : cases) {
        std::string path = dir.file("bad.mq", c.bytes);
        // A header fault is the same refusal in these three forms. Even --check ends with status 2
        // here and prints no verdict, unlike its status 1 for problems among the records.
        for (const char *mode : {"--check", "--header", "--stats"}) {
            CliResult r = mqdump({mode, path});
            EXPECT_EQ(2, r.status) << c.name << mode;
            EXPECT_EQ("", r.out) << c.name << mode;
            EXPECT_EQ("mqdump: " + path + ": not readable as an MQ file: " + c.fault + "\n", r.err) << c.name << mode;
        }
    }
    // 79 characters and the NUL fill the bound exactly.
    CliResult r = mqdump({"--check", dir.file("longest.mq", mq_bytes(longest, small_records()))});
    EXPECT_EQ(0, r.status) << r.out << r.err;
}

TEST(MqdumpReader, DamagedRecordsAreShownAsFarAsTheyRead)
{
    TempDir dir;
    Bytes bytes = mq_bytes(small_head(), small_records());
    // A framelen of 1 promises 14 bytes and only one follows, so record 3 is cut short after three
    // whole records.
    bytes.insert(bytes.end(), {0x00, 0x01, 0x3F});
    std::string path = dir.file("cut.mq", bytes);
    const std::string message = "mqdump: " + path + ": record 3: incomplete, framelen 1 needs 14 bytes of peaks, the file holds 1\n";
    for (const char *mode : {"--stats", "--csv"}) {
        CliResult r = mqdump({mode, path});
        EXPECT_EQ(2, r.status) << mode;
        EXPECT_EQ(message, r.err) << mode;
    }
    // The plain dump prints each record as far as the file reads: records 0 to 2 are shown in
    // full, and nothing of record 3, not even its heading, before the error ends it with status 2.
    CliResult r = mqdump({path});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(message, r.err);
    EXPECT_NE(std::string::npos, r.out.find("\nrecord 2: 2 peaks\n"));
    EXPECT_EQ(std::string::npos, r.out.find("\nrecord 3"));
    // The header form doesn't depend on the records, so the damage behind the header goes
    // unmentioned.
    r = mqdump({"--header", path});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
}

// A cut file in every form. Standard output shows the records that read
// whole; a file output is not written at all, an older one stays byte for
// byte and no temporary file is left beside it, and the message says which
// range reads whole. That range then succeeds in every form that takes one,
// and draws what the uncut file gives for it.
TEST(MqdumpReader, CutFileInEveryForm)
{
    TempDir dir;
    Bytes whole = read_file(WORKED);
    std::string mq = dir.file("cut.mq", Bytes(whole.begin(), whole.end() - 5));
    std::string uncut = dir.file("uncut.mq", whole);
    const std::string where = "mqdump: " + mq + ": record 4: incomplete, framelen 3 needs 42 bytes of peaks, the file holds 37\n";
    const std::vector<std::string> names = {"cut.mq", "out.html", "out.sdif", "out.svg", "uncut.mq"};
    struct Form {
        std::vector<std::string> args;
        std::string out;   // the file output, or "" for standard output
        int status;
        std::string note;  // the line after where, for a file output
    };
    const std::string draws = ": not written: 4 records read whole, and --frames 0:3 draws them\n";
    const std::vector<Form> forms = {
        {{"--svg", dir / "out.svg"}, "out.svg", 2, "mqdump: " + dir / "out.svg" + draws},
        {{"--html", dir / "out.html"}, "out.html", 2, "mqdump: " + dir / "out.html" + draws},
        {{"--sdif", dir / "out.sdif"}, "out.sdif", 2, "mqdump: " + dir / "out.sdif" + ": not written: 4 records read whole\n"},
        {{"--svg", dir / "out.svg", "--frames", "1:"}, "out.svg", 2,
         "mqdump: " + dir / "out.svg" + ": not written: 4 records read whole, and --frames 1:3 draws those of the range\n"},
        {{"--html", dir / "out.html", "--frames", "0:4"}, "out.html", 2, "mqdump: " + dir / "out.html" + draws},
        {{}, "", 2, ""},
        {{"--csv"}, "", 2, ""},
        {{"--stats"}, "", 2, ""},
        {{"--json"}, "", 2, ""},
        {{"--csv", "--frames", "2:"}, "", 2, ""},
        {{"--check"}, "", 1, "-"},
        {{"--check", "--json"}, "", 1, "-"},
        {{"--header"}, "", 0, "-"},
    };
    for (const char *name : {"out.svg", "out.html", "out.sdif"})
        write_file(dir / name, Bytes{'o', 'l', 'd'});
    for (const Form &f : forms) {
        std::vector<std::string> args = f.args;
        args.push_back(mq);
        std::string what = "the dump";
        for (const std::string &arg : f.args)
            what += " " + arg;
        CliResult r = mqdump(args);
        EXPECT_EQ(f.status, r.status) << what;
        EXPECT_EQ(f.note == "-" ? "" : where + f.note, r.err) << what;
        EXPECT_EQ(f.out.empty(), !r.out.empty()) << what;
        for (const char *name : {"out.svg", "out.html", "out.sdif"})
            EXPECT_EQ((Bytes{'o', 'l', 'd'}), read_file(dir / name)) << what << ": " << name;
        EXPECT_EQ(names, dir.names()) << what;
    }

    // The range the message gives: whole, and what the uncut file gives for it.
    auto same = [&](const std::string &a, const std::string &b) {
        std::string from_cut = a;
        for (size_t at; (at = from_cut.find(mq)) != std::string::npos;)
            from_cut.replace(at, mq.size(), uncut);
        return from_cut == b;
    };
    for (std::vector<std::string> args :
         std::vector<std::vector<std::string>>{{}, {"--csv"}, {"--svg", dir / "out.svg"}, {"--html", dir / "out.html"}}) {
        std::string what = args.empty() ? "the dump" : args[0];
        args.insert(args.end(), {"--frames", "0:3"});
        args.push_back(mq);
        CliResult r = mqdump(args);
        EXPECT_EQ(0, r.status) << what;
        EXPECT_EQ("", r.err) << what;
        std::string shown = args[0] == "--svg" || args[0] == "--html" ? text_of(read_file(args[1])) : r.out;
        args.back() = uncut;
        CliResult u = mqdump(args);
        ASSERT_EQ(0, u.status) << what << u.err;
        std::string expected = args[0] == "--svg" || args[0] == "--html" ? text_of(read_file(args[1])) : u.out;
        // The page's panel holds the --stats figures of the whole file, and
        // where its records stop: the rest is the uncut file's page.
        if (args[0] != "--html")
            EXPECT_TRUE(same(shown, expected)) << what;
        else
            EXPECT_NE(std::string::npos, shown.find("record 4: incomplete, framelen 3 needs 42 bytes of peaks")) << what;
    }
    EXPECT_EQ(names, dir.names());
}

// How many records read whole, as the message says it.
TEST(MqdumpReader, CutFileMessageCounts)
{
    TempDir dir;
    Bytes whole = mq_bytes(small_head(), small_records());
    size_t header = mq_header_length(small_head());
    std::string svg = dir / "out.svg";
    struct Case {
        size_t keep;           // bytes kept after the header
        std::vector<std::string> range;
        std::string note;
    };
    for (const Case &c : {Case{3, {}, "no record reads whole"},
                          Case{2 + 28 + 3, {}, "1 record reads whole, and --frames 0:0 draws it"},
                          Case{2 + 28 + 3, {"--frames", ":"}, "1 record reads whole, and --frames 0:0 draws it"},
                          Case{2 * (2 + 28) + 3, {"--frames", "1:2"},
                               "2 records read whole, and --frames 1:1 draws those of the range"}}) {
        std::string mq = dir.file("cut.mq", Bytes(whole.begin(), whole.begin() + static_cast<long>(header + c.keep)));
        std::vector<std::string> args = {"--svg", svg};
        args.insert(args.end(), c.range.begin(), c.range.end());
        args.push_back(mq);
        CliResult r = mqdump(args);
        EXPECT_EQ(2, r.status) << c.note;
        std::vector<std::string> err = lines_of(r.err);
        ASSERT_EQ(2u, err.size()) << r.err;
        EXPECT_EQ("mqdump: " + svg + ": not written: " + c.note, err[1]);
        EXPECT_FALSE(fs::exists(svg)) << c.note;
    }
}

// Every cut of a valid file, in every form: a clean one-line message and
// status 2 (and no picture, with a line that says so), or a --check
// problem, never a crash (the sanitizer build runs this too).
TEST(MqdumpReader, SurvivesEveryTruncation)
{
    TempDir dir;
    Bytes whole = read_file(WORKED);
    size_t header_length = worked_header_length();
    std::vector<size_t> boundaries = record_boundaries(whole, header_length);
    std::string path = dir.path + "/cut.mq";
    std::string svg = dir.path + "/cut.svg";
    const std::vector<std::vector<std::string>> forms = {{}, {"--header"}, {"--stats"}, {"--check"}, {"--csv"},
                                                         {"--svg", svg}};
    for (size_t length = 0; length < whole.size(); length++) {
        write_file(path, Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        size_t whole_records = static_cast<size_t>(
            std::upper_bound(boundaries.begin(), boundaries.end(), length) - boundaries.begin() - 1);
        bool on_boundary = std::binary_search(boundaries.begin(), boundaries.end(), length);
        for (std::vector<std::string> args : forms) {
            std::string form = args.empty() ? "text" : args[0];
            std::string where = form + " cut at " + std::to_string(length);
            args.push_back(path);
            fs::remove(svg);
            CliResult r = mqdump_in_process(args);
            std::vector<std::string> err = lines_of(r.err);
            if (length < header_length) {
                EXPECT_EQ(2, r.status) << where;
                EXPECT_EQ("", r.out) << where;
                ASSERT_EQ(1u, err.size()) << where;
                EXPECT_EQ(0u, err[0].rfind("mqdump: " + path + ": not readable as an MQ file: header: ", 0)) << where;
                EXPECT_FALSE(fs::exists(svg)) << where;
            } else if (form == "--check") {
                EXPECT_EQ(1, r.status) << where;
                EXPECT_EQ("", r.err) << where;
                std::vector<std::string> out = lines_of(r.out);
                ASSERT_GE(out.size(), 2u) << where;
                EXPECT_EQ("header: nframes is 5 but the file holds " + std::to_string(whole_records) + " whole records",
                          out[0])
                    << where;
                EXPECT_EQ(0u, out.back().rfind(path + ": not sound, ", 0)) << where;
                if (!on_boundary) {
                    EXPECT_EQ(0u, out[out.size() - 2].rfind("record " + std::to_string(whole_records) + ": ", 0))
                        << where;
                }
            } else if (form == "--header" || on_boundary) {
                EXPECT_EQ(0, r.status) << where;
                EXPECT_EQ("", r.err) << where;
                EXPECT_EQ(form == "--svg", fs::exists(svg)) << where;
            } else {
                EXPECT_EQ(2, r.status) << where;
                ASSERT_EQ(form == "--svg" ? 2u : 1u, err.size()) << where;
                EXPECT_EQ(0u, err[0].rfind("mqdump: " + path + ": record " + std::to_string(whole_records) + ": ", 0))
                    << where;
                if (form == "--svg") {
                    EXPECT_EQ(0u, err[1].rfind("mqdump: " + svg + ": not written: ", 0)) << where;
                    EXPECT_FALSE(fs::exists(svg)) << where;
                }
            }
        }
    }
}

// Random bytes changed anywhere in a valid file: every form ends with one of
// its three statuses, and says why when it fails.
TEST(MqdumpReader, SurvivesDamagedBytes)
{
    TempDir dir;
    Bytes whole = read_file(WORKED);
    std::string path = dir.path + "/damaged.mq";
    std::string svg = dir.path + "/damaged.svg";
    std::string sdif = dir.path + "/damaged.sdif";
    // A fixed seed, so a failure comes back in the same round on the next run.
    Random rng = {20240501};
    for (int round = 0; round < 300; round++) {
        Bytes bytes = whole;
        // One to four changes. The same offset can be drawn twice and a byte can be replaced by
        // its own value, so a file may come through undamaged, and status 0 has to be allowed.
        int changes = 1 + static_cast<int>(below(&rng, 4));
        for (int c = 0; c < changes; c++)
            bytes[below(&rng, bytes.size())] = static_cast<unsigned char>(next_bits(&rng));
        write_file(path, bytes);
        for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
                 {}, {"--stats"}, {"--check"}, {"--csv"}, {"--svg", svg}, {"--json"}, {"--check", "--json"},
                 {"--sdif", sdif}}) {
            args.push_back(path);
            // Removed before each form, so that the file's existence afterwards speaks for this
            // run alone.
            fs::remove(sdif);
            CliResult r = mqdump_in_process(args);
            EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << round;
            // Only status 2 owes a message on standard error. Status 1 is the verdict of --check,
            // which goes to standard output.
            if (r.status == 2) {
                EXPECT_EQ(0u, r.err.rfind("mqdump: ", 0)) << round;
            }
            // A JSON document whenever anything is shown; an SDIF file only
            // from records that read whole.
            if (std::find(args.begin(), args.end(), "--json") != args.end()) {
                // Empty output is accepted only with status 2, from a file refused before anything
                // was shown. Records that stop short also give status 2, but with a document,
                // which must then be valid JSON.
                EXPECT_TRUE(r.out.empty() ? r.status == 2 : Json::accept(r.out)) << round << r.out;
            }
            // args has at least the path in it by now, so the first element exists for the plain
            // dump too. The comparison works both ways: success without a file fails it, and so
            // does a refusal that leaves one.
            if (args[0] == "--sdif") {
                EXPECT_EQ(r.status == 0, fs::exists(sdif)) << round << r.err;
            }
        }
    }
}

TEST(MqdumpReader, FailedOutputIsNotSuccess)
{
    // Writes to this device fail for lack of space. Output as short as this may sit in the
    // stream's buffer until it is flushed, so the program notices the failure only if it also
    // looks at the flush and doesn't just count on its prints.
    FILE *full = std::fopen("/dev/full", "w");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full";
    CliResult r = mqdump_in_process({"--csv", WORKED}, full);
    std::fclose(full);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("mqdump: write error on standard output\n", r.err);

    r = mqdump({"--svg", "/dev/full", WORKED});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("mqdump: /dev/full: write error: No space left on device\n", r.err);
}

TEST(MqdumpSvg, EveryLinkIsDrawnInAValidDocument)
{
    TempDir dir;
    // The name holds the characters XML gives a meaning to. It appears in the title, where it must
    // be escaped, or the document would not be well formed.
    std::string mq = dir.path + "/a&b <tone>.mq";
    fs::copy_file(WORKED, mq);
    std::string svg = dir.path + "/out.svg";
    CliResult r = mqdump({"--svg", svg, mq});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_EQ("", r.err);
    std::string doc = text_of(read_file(svg));
    std::string why;
    EXPECT_TRUE(well_formed_xml(doc, "svg", &why)) << why;
    EXPECT_NE(std::string::npos, doc.find("<svg xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_NE(std::string::npos, doc.find("<title>" + dir.path + "/a&amp;b &lt;tone&gt;.mq</title>"));
    // duration and nframes don't contradict each other: three frames of 0.01 s are 0.03 s, while
    // the five records include the one for the births and the one for the deaths.
    EXPECT_NE(std::string::npos, doc.find("srate 44100 Hz, duration 0.03 s, maxamp 0.875, frame_period 0.01 s, "
                                          "fftlen 4096, nframes 5"));
    EXPECT_NE(std::string::npos, doc.find(">time (s)</text>"));
    EXPECT_NE(std::string::npos, doc.find(">frequency (Hz)</text>"));
    // Ticks: the time axis reaches record 4 at 0.04 s, the frequency axis 305 Hz.
    EXPECT_NE(std::string::npos, doc.find(">0.040</text>"));
    EXPECT_NE(std::string::npos, doc.find(">350</text>"));
    // The worked example has 13 links; each is one line command.
    std::string data = path_data(doc);
    // Of the 17 peaks, the 3 in the last record and one that ends its track earlier link nowhere,
    // which leaves 13 links.
    EXPECT_EQ(13u, count_of(data, "L"));
    EXPECT_LE(count_of(doc, "<path "), 8u);

    // Records 1 and 2 alone: the four links between them.
    r = mqdump({"--frames", "1:2", "--svg=" + svg, mq});
    // A link is drawn only when both of its ends lie in the range, so the links into record 1 and
    // those out of record 2 are left out.
    ASSERT_EQ(0, r.status) << r.err;
    doc = text_of(read_file(svg));
    EXPECT_TRUE(well_formed_xml(doc, "svg", &why)) << why;
    EXPECT_EQ(4u, count_of(path_data(doc), "L"));
    EXPECT_NE(std::string::npos, doc.find(", records 1 to 2</text>"));
}

// The key names what its levels are measured against: maxamp, or the
// largest amplitude when the header holds no maxamp.
TEST(MqdumpSvg, TheKeyNamesTheLevelsReference)
{
    TempDir dir;
    const std::string svg = dir.path + "/out.svg";
    ASSERT_EQ(0, mqdump({"--svg", svg, WORKED}).status);
    EXPECT_NE(std::string::npos, text_of(read_file(svg)).find(">amplitude / maxamp</text>"));
    HeadFile head = small_head();
    head.values[3] = 0;   // maxamp
    ASSERT_EQ(0, mqdump({"--svg", svg, dir.file("none.mq", mq_bytes(head, small_records()))}).status);
    EXPECT_NE(std::string::npos, text_of(read_file(svg)).find(">amplitude / largest amplitude</text>"));
}

TEST(MqdumpSvg, ThousandsOfRecordsStayFewPaths)
{
    // 24 tracks over 3000 records, each of one steady amplitude, so each is
    // one run of one level path.
    const int tracks = 24, records = 3000;
    std::vector<MqRecordRows> rows(records);
    // The first and last record have zero amplitudes, as --check demands where tracks start and
    // end. Between them the amplitude of a track is a power of two from 1 down to 1/128, so it
    // stays on one level, and with maxamp 1 the loudest tracks reach the top. The frequencies lie
    // 110 Hz apart and sway by 1 Hz, so tracks never cross and peak t + 1 can link to position t +
    // 1.
    for (int k = 0; k < records; k++)
        for (int t = 0; t < tracks; t++) {
            bool end = k == 0 || k == records - 1;
            float amp = end ? 0.0f : std::pow(2.0f, -static_cast<float>(t % 8));
            rows[k].push_back({amp, 110.0f * (t + 1) + std::sin(k / 50.0f), 0.0f,
                               static_cast<int16_t>(k == records - 1 ? 0 : t + 1)});
        }
    HeadFile head = small_head();
    head.values[3] = float_bits(1.0f);
    head.values[9] = records;
    TempDir dir;
    std::string mq = dir.file("long.mq", mq_bytes(head, rows));
    // Makes sure that the generated file itself is sound, so that a failure further down is about
    // the picture.
    ASSERT_EQ(0, mqdump({"--check", mq}).status);
    std::string svg = dir.path + "/long.svg";
    CliResult r = mqdump({"--svg", svg, mq});
    ASSERT_EQ(0, r.status) << r.err;
    std::string doc = text_of(read_file(svg));
    std::string why;
    EXPECT_TRUE(well_formed_xml(doc, "svg", &why)) << why;
    EXPECT_LE(count_of(doc, "<path "), 8u);
    std::string data = path_data(doc);
    // 24 tracks with 2999 links each are 71976 line commands. A file of this size is still drawn
    // link by link; the merging by pixel column is tested in LargeFilesAreDrawnByPixelColumn.
    EXPECT_EQ(static_cast<size_t>(tracks * (records - 1)), count_of(data, "L"));
    // Birth and death links are lighter than the middle, so a track is at
    // most three runs.
    EXPECT_LE(count_of(data, "M"), static_cast<size_t>(3 * tracks));
    EXPECT_EQ(std::string::npos, doc.find("<text x=\"", doc.find("<g fill=\"none\"")));   // no labels on the tracks
}

TEST(MqdumpSvg, WithoutFramePeriodAndNeverOverTheInput)
{
    HeadFile head = small_head();
    head.values[5] = 0;   // frame_period 0
    TempDir dir;
    std::string mq = dir.file("small.mq", mq_bytes(head, small_records()));
    std::string svg = dir.path + "/small.svg";
    CliResult r = mqdump({"--svg", svg, mq});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, text_of(read_file(svg)).find(">record (no frame_period in the header)</text>"));
    EXPECT_EQ(4u, count_of(path_data(text_of(read_file(svg))), "L"));

    // Values that are not finite are drawn where they can be and never break
    // the document: an infinite amplitude is the darkest level, a link to a
    // peak of no usable frequency is left out.
    std::vector<MqRecordRows> odd = small_records();
    odd[1][0].amp = INFINITY;
    odd[1][1].amp = std::nanf("");
    odd[2][1].freq = std::nanf("");
    r = mqdump({"--svg", svg, dir.file("odd.mq", mq_bytes(small_head(), odd))});
    ASSERT_EQ(0, r.status) << r.err;
    std::string doc = text_of(read_file(svg));
    std::string why;
    EXPECT_TRUE(well_formed_xml(doc, "svg", &why)) << why;
    EXPECT_EQ(3u, count_of(path_data(doc), "L"));
    EXPECT_EQ(std::string::npos, doc.find("nan"));
    EXPECT_EQ(std::string::npos, doc.find("inf"));

    Bytes before = read_file(mq);
    std::string link = dir.path + "/link.svg";
    fs::create_symlink(mq, link);
    for (const std::string &target : {mq, link}) {
        r = mqdump({"--svg", target, mq});
        EXPECT_EQ(2, r.status) << target;
        EXPECT_EQ("mqdump: " + target + ": will not write the picture over the MQ file\n", r.err) << target;
    }
    EXPECT_EQ(before, read_file(mq));

    r = mqdump({"--svg", dir.path + "/missing/out.svg", mq});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("mqdump: " + dir.path + "/missing/out.svg: cannot create the SVG picture: No such file or directory\n",
              r.err);
}

namespace {

// A random analysis: partials that drift, die and are born from frame to
// frame, sometimes split over several matrices, sometimes with rows out of
// order (dropped by the converter), frames of another stream, equal time
// tags, zero amplitudes.
Bytes random_sdif(unsigned seed)
{
    // The whole file follows from the seed, so "seed 12" in a failure message is enough to build
    // it again.
    Random rng = {seed};
    // Inside the lambda the plain name uniform means the lambda itself, so the helper has to be
    // called with the leading colons.
    auto uniform = [&](double lo, double hi) { return ::uniform(&rng, lo, hi); };
    auto chance = [&](double p) { return uniform(0.0, 1.0) < p; };
    SdifBuilder b = sdif_file();
    std::vector<double> partials;
    double time = uniform(0.0, 0.05);
    // The number can be 0, which covers a file without a single frame.
    int frames = static_cast<int>(uniform(0, 40));
    for (int f = 0; f < frames; f++) {
        // A partial lives on with a probability of 85 percent and drifts by up to 3 percent, then
        // up to three new ones are added. The list is sorted afterwards, because drifting partials
        // can overtake each other and rows are meant to rise in frequency unless the step below
        // disturbs them.
        std::vector<double> next;
        for (double p : partials)
            if (!chance(0.15))
                next.push_back(p * uniform(0.97, 1.03));
        int births = static_cast<int>(uniform(0, 4));
        for (int i = 0; i < births; i++)
            next.push_back(uniform(30.0, 5000.0));
        std::sort(next.begin(), next.end());
        partials = next;

        std::vector<Row> rows;
        for (double p : partials) {
            float amp = chance(0.1) ? 0.0f : static_cast<float>(uniform(0.0, 1.0));
            rows.push_back({static_cast<float>(p), amp, static_cast<float>(uniform(-3.14159, 3.14159))});
        }
        // Copies a random row to a place before some existing row. The frame then has a repeated
        // frequency at the least, and a step back in frequency when the copy lands away from its
        // original.
        if (!rows.empty() && chance(0.1))
            rows.insert(rows.begin() + static_cast<long>(below(&rng, rows.size())), rows[below(&rng, rows.size())]);
        int32_t stream = chance(0.05) ? 1 : 0;
        // One frame in five gets 1 to 3 matrices. The number is written with the frame, so exactly
        // that many have to be added below, even if the last ones have no rows.
        int matrices = chance(0.2) ? 1 + static_cast<int>(below(&rng, 3)) : 1;
        begin_frame(b, time, stream, matrices);
        // The plus one makes the shares large enough for all rows: 7 rows in 3 matrices give a
        // share of 3 and parts of 3, 3 and 1. With 4 rows the share is 2 and the parts are 2, 2
        // and 0, where the limits below keep the range inside the rows.
        size_t per = rows.size() / static_cast<size_t>(matrices) + 1;
        for (int m = 0; m < matrices; m++) {
            size_t from = std::min(rows.size(), per * static_cast<size_t>(m));
            size_t to = std::min(rows.size(), from + per);
            add_matrix(b, std::vector<Row>(rows.begin() + static_cast<long>(from), rows.begin() + static_cast<long>(to)));
        }
        // In about one frame of twenty the time stands still, so the next frame has an equal time
        // tag.
        if (!chance(0.05))
            time += uniform(0.002, 0.03);
    }
    return sdif_bytes(b);
}

// Each row's link reaches a row of the next frame with the same track, and
// tracks are numbered in the order of their first row.
void expect_consistent_tracks(const std::string &csv, const std::string &what)
{
    std::vector<std::string> lines = lines_of(csv);
    ASSERT_FALSE(lines.empty()) << what;
    EXPECT_EQ("frame,position,amp,freq,phase,link,track,time", lines[0]) << what;
    // Links point forward, so the rows are all read into this map of (frame, position) to track
    // before any link is followed.
    std::map<std::pair<long, long>, long> track_at;
    std::vector<std::pair<long, long>> links;   // (frame, link) of each row
    std::vector<long> tracks;
    long highest = 0;
    for (size_t i = 1; i < lines.size(); i++) {
        std::vector<std::string> cells;
        std::istringstream in(lines[i]);
        for (std::string cell; std::getline(in, cell, ',');)
            cells.push_back(cell);
        // An ASSERT in here leaves only this function, and the calling test goes on with its next
        // input. The cells below are used by index, so a short row must not get past this line.
        ASSERT_EQ(8u, cells.size()) << what << lines[i];
        long frame = std::stol(cells[0]), position = std::stol(cells[1]), track = std::stol(cells[6]);
        // A track not seen before may only take the next number. After tracks 1 and 2 a row may
        // say 1, 2 or 3, and a 4 would mean that a number was skipped.
        EXPECT_LE(track, highest + 1) << what << lines[i];
        highest = std::max(highest, track);
        track_at[{frame, position}] = track;
        links.push_back({frame, std::stol(cells[5])});
        tracks.push_back(track);
    }
    for (size_t i = 0; i < links.size(); i++)
        if (links[i].second != 0) {
            // A link of 2 in frame 5 names the row of frame 6 with position 2. That row must exist
            // before its track is compared.
            auto to = track_at.find({links[i].first + 1, links[i].second});
            ASSERT_NE(track_at.end(), to) << what << " row " << i + 1;
            EXPECT_EQ(tracks[i], to->second) << what << " row " << i + 1;
        }
}

} // namespace

// Whatever trackweld writes, from the fixtures or from random inputs,
// mqdump --check finds sound, and its tracks are consistent.
TEST(MqdumpProperty, EveryConversionPassesCheck)
{
    struct Input {
        std::string name;
        Bytes sdif, head;
        std::vector<std::string> flags;
    };
    Bytes default_head_bytes = head_bytes(default_head());
    std::vector<Input> inputs = {
        {"hetro_tone.sdif", read_file(FIXTURE_DIR "/hetro_tone.sdif"), default_head_bytes, {}},
        {"examples/tone", read_file(EXAMPLE_DIR "/tone.sdif"), read_file(EXAMPLE_DIR "/tone.head"), {}},
        {"examples/tone -s", read_file(EXAMPLE_DIR "/tone.sdif"), read_file(EXAMPLE_DIR "/tone.head"), {"-s"}},
    };
    // Every fifth seed runs with -s, 8 of the 40, so both ways of converting meet random input.
    for (unsigned seed = 1; seed <= 40; seed++)
        inputs.push_back({"seed " + std::to_string(seed), random_sdif(seed), default_head_bytes,
                          seed % 5 == 0 ? std::vector<std::string>{"-s"} : std::vector<std::string>{}});
    TempDir dir;
    for (const Input &input : inputs) {
        std::string sdif = dir.file("in.sdif", input.sdif);
        std::string head = dir.file("in.head", input.head);
        std::string mq = dir.path + "/out.mq";
        std::vector<std::string> args = input.flags;
        args.insert(args.end(), {sdif, head, mq});
        CliResult converted = run_trackweld(args);
        // Without a converted file there is nothing to check, and out.mq could still be the one
        // from the input before. The whole test therefore stops here.
        ASSERT_EQ(0, converted.status) << input.name << converted.err;
        CliResult check = mqdump({"--check", mq});
        EXPECT_EQ(0, check.status) << input.name << "\n" << check.out << check.err;
        // A sound file gives the verdict and no other line.
        EXPECT_EQ(1u, lines_of(check.out).size()) << input.name;
        EXPECT_NE(std::string::npos, check.out.find(mq + ": sound, ")) << input.name;
        CliResult csv = mqdump({"--csv", mq});
        EXPECT_EQ(0, csv.status) << input.name;
        expect_consistent_tracks(csv.out, input.name);
    }
}

namespace {

// The offset just after an MQ header: ten NUL-terminated strings, 40 bytes.
size_t mq_header_end(const Bytes &mq)
{
    // Finds the end from the bytes alone, so it works for any head, where worked_header_length()
    // knows only the fixture's. The inner loop stops at the end of the data, but the sums after it
    // don't, so the result has a meaning only for a whole header.
    size_t at = 0;
    for (int s = 0; s < 10; s++) {
        while (at < mq.size() && mq[at] != 0)
            at++;
        at++;
    }
    return at + 40;
}

// The peaks of nonzero amplitude of each record, as (amp, freq, phase).
std::vector<std::vector<std::vector<float>>> nonzero_peaks(const Bytes &mq)
{
    std::vector<std::vector<std::vector<float>>> records;
    for (const FrameRecord &frame : frame_records(mq, mq_header_end(mq))) {
        // A record whose peaks are all zero still gets its empty entry, so index k stays record k
        // and the comparison of two files lines up.
        records.emplace_back();
        for (const PeakRecord &p : frame)
            if (p.amp != 0.0f)
                records.back().push_back({p.amp, p.freq, p.phase});
    }
    return records;
}

// The text form of one --check --json problem.
std::string problem_line(const Json &problem)
{
    std::string text = problem["problem"].get<std::string>();
    // A null record marks a problem of the header, and a null peak one of the record as a whole.
    // This gives the three beginnings the text form has: "header: ", "record 3: " and "record 1
    // peak 2: ".
    if (problem["record"].is_null())
        return "header: " + text;
    std::string where = "record " + std::to_string(problem["record"].get<long>());
    if (!problem["peak"].is_null())
        where += " peak " + std::to_string(problem["peak"].get<long>());
    return where + ": " + text;
}

// A random MQ file for the SDIF export: records of up to a dozen peaks whose
// frequencies mostly rise but sometimes repeat or fall, zero amplitudes
// among them, links to random peaks of the next record.
Bytes random_mq(uint64_t seed)
{
    Random rng = {seed};
    // The number of records can be 0, which makes a file of nothing but a header.
    int records = static_cast<int>(uniform(&rng, 0, 30));
    std::vector<MqRecordRows> rows(static_cast<size_t>(records));
    for (int k = 0; k < records; k++) {
        int peaks = static_cast<int>(uniform(&rng, 0, 13));
        float freq = static_cast<float>(uniform(&rng, 30, 300));
        for (int i = 0; i < peaks; i++) {
            // One draw decides between three cases: below 0.1 the frequency jumps anywhere, from
            // 0.1 to 0.2 it stays and so repeats the one before, and above 0.2 it rises by 1 to
            // 400 Hz.
            double turn = uniform(&rng, 0, 1);
            if (turn < 0.1)
                freq = static_cast<float>(uniform(&rng, 30, 5000));   // may fall
            else if (turn > 0.2)
                freq += static_cast<float>(uniform(&rng, 1, 400));     // rises; else repeats
            float amp = uniform(&rng, 0, 1) < 0.3 ? 0.0f : static_cast<float>(uniform(&rng, 0.001, 2));
            rows[static_cast<size_t>(k)].push_back({amp, freq, static_cast<float>(uniform(&rng, -3.14, 3.14)), 0});
        }
    }
    // Links come in a second pass, since a link needs the peak count of the record after it. The
    // last record is left out and keeps its zeros. Adding 1 before the cut to an integer gives 1
    // to n: with 3 peaks a draw of 2.7 becomes 3.7 and then 3. Two peaks may pick the same link,
    // so such a file need not pass --check.
    for (int k = 0; k + 1 < records; k++)
        for (MqPeakRow &p : rows[static_cast<size_t>(k)])
            if (!rows[static_cast<size_t>(k) + 1].empty() && uniform(&rng, 0, 1) < 0.8)
                p.link = static_cast<int16_t>(1 + uniform(&rng, 0, static_cast<double>(rows[static_cast<size_t>(k) + 1].size())));
    HeadFile head = small_head();
    // The frame period is above zero, because the export needs it to give the frames their times
    // and refuses a negative one.
    head.values[5] = float_bits(static_cast<float>(uniform(&rng, 0.001, 0.05)));
    head.values[9] = static_cast<uint32_t>(records);
    return mq_bytes(head, rows);
}

} // namespace

TEST(MqdumpForms, GoldenJsonAndSdif)
{
    TempDir dir;
    // The golden documents name the file as given from tests/fixtures.
    auto as_in_fixtures = [](std::string text) {
        // Looks for the path together with its quotes and replaces what lies between them. If the
        // path isn't found the text is returned as it is, and the comparison then shows the
        // difference.
        size_t at = text.find("\"" + WORKED + "\"");
        if (at != std::string::npos)
            text.replace(at + 1, WORKED.size(), "worked_example.mq");
        return text;
    };
    struct Case {
        std::vector<std::string> args;
        std::string golden;
        int status;
    };
    // --stats --json and --json alone share a golden file, because they give the same document.
    for (const Case &c : {Case{{"--json", WORKED}, "worked_example.json", 0},
                          Case{{WORKED, "--stats", "--json"}, "worked_example.json", 0},
                          Case{{"--check", "--json", WORKED}, "worked_example.check.json", 0}}) {
        CliResult r = mqdump(c.args);
        EXPECT_EQ(c.status, r.status) << c.golden;
        EXPECT_EQ("", r.err) << c.golden;
        EXPECT_EQ(text_of(read_file(FIXTURE_DIR "/" + c.golden)), as_in_fixtures(r.out)) << c.golden;
    }

    // --header --json: the same header as --json, no statistics.
    CliResult r = mqdump({"--header", "--json", WORKED});
    EXPECT_EQ(0, r.status);
    Json header_only = Json::parse(r.out);
    Json full = Json::parse(text_of(read_file(FIXTURE_DIR "/worked_example.json")));
    EXPECT_EQ(full["header"], header_only["header"]);
    EXPECT_FALSE(header_only.contains("stats"));

    // The picture: every link drawn, each track's runs one after another.
    std::string svg = dir.path + "/out.svg";
    r = mqdump({"--svg", svg, WORKED});
    EXPECT_EQ(0, r.status) << r.err;
    std::string picture = text_of(read_file(svg));
    // The search goes on at the place just replaced. That ends, because the new text has no slash
    // and so can't contain the full path again.
    for (size_t at = picture.find(WORKED); at != std::string::npos; at = picture.find(WORKED, at))
        picture.replace(at, WORKED.size(), "worked_example.mq");
    EXPECT_EQ(text_of(read_file(FIXTURE_DIR "/worked_example.svg")), picture);
    // The picture has to go, since the list of the directory below expects the SDIF file alone.
    fs::remove(svg);

    std::string sdif = dir.path + "/out.sdif";
    r = mqdump({"--sdif", sdif, WORKED});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_EQ("", r.err);
    EXPECT_TRUE(read_file(FIXTURE_DIR "/worked_example.sdif") == read_file(sdif));
    EXPECT_EQ(std::vector<std::string>{"out.sdif"}, [&] {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir.path))
            names.push_back(entry.path().filename().string());
        return names;
    }()) << "no temporary file is left beside the output";
}

TEST(MqdumpForms, JsonStringsAndValues)
{
    HeadFile head = small_head();
    head.strings[0] = "caf\xc3\xa9 \xe2\x99\xab";      // valid UTF-8
    head.strings[1] = "tab\there \"quoted\"";        // valid, with characters JSON escapes
    // In UTF-8 the byte 0xe9 would begin a character of three bytes, and here the string ends
    // after it. The pair 0xc0 0xaf in the next string is a longer spelling of a slash, which UTF-8
    // forbids, so a test that only looks at the pattern of lead and following bytes would wrongly
    // let it through.
    head.strings[2] = "latin-1 caf\xe9";              // not UTF-8
    head.strings[3] = "\xc0\xaf overlong";            // not UTF-8 either
    // JSON has no way to write NaN or infinity, so both values are expected as null, in the header
    // and in the statistics taken from it.
    head.values[2] = float_bits(std::nanf(""));       // duration
    head.values[3] = float_bits(INFINITY);            // maxamp
    head.values[6] = 0xFFFFFFFF;                      // fftlen -1
    TempDir dir;
    std::string path = dir.file("odd.mq", mq_bytes(head, small_records()));
    CliResult r = mqdump({"--json", path});
    ASSERT_EQ(0, r.status) << r.err;
    Json doc = Json::parse(r.out);
    EXPECT_EQ(path, doc["file"]);
    const Json &strings = doc["header"]["strings"];
    ASSERT_EQ(10u, strings.size());
    EXPECT_EQ("caf\xc3\xa9 \xe2\x99\xab", strings[0]);
    EXPECT_EQ("tab\there \"quoted\"", strings[1]);
    // A string that isn't UTF-8 can't be a JSON string. An object takes its place, with the exact
    // bytes in hex and a readable form with escapes.
    EXPECT_EQ("6c6174696e2d3120636166e9", strings[2]["hex"]);
    EXPECT_EQ("latin-1 caf\\xe9", strings[2]["escaped"]);
    EXPECT_EQ("c0af206f7665726c6f6e67", strings[3]["hex"]);
    EXPECT_EQ("Thu Jan 01 00:00:00 1970\n", strings[9]);
    const Json &values = doc["header"]["values"];
    EXPECT_TRUE(values["duration"].is_null());
    EXPECT_TRUE(values["maxamp"].is_null());
    EXPECT_EQ(-1, values["fftlen"]);
    // The stored float32 is not exactly 0.01; widened to a double it would be about 0.0099999998.
    // The comparison holds only if the program writes the shortest digits that lead back to the
    // same float32.
    EXPECT_EQ(0.01, values["frame_period"].get<double>());   // the shortest text of the float32
    EXPECT_EQ(3, values["nframes"]);
    EXPECT_EQ("0xcafebabe", values["value9"]);
    EXPECT_TRUE(doc["stats"]["duration"].is_null());
    EXPECT_EQ(3, doc["stats"]["records"]);
    EXPECT_EQ(2, doc["stats"]["tracks"]);
    EXPECT_EQ("clean", doc["records_end"]);

    // No records: the figures that need some are null.
    head = small_head();
    head.values[9] = 0;
    r = mqdump({"--json", dir.file("empty.mq", mq_bytes(head, {}))});
    ASSERT_EQ(0, r.status) << r.err;
    doc = Json::parse(r.out);
    EXPECT_EQ(0, doc["stats"]["peaks"]);
    EXPECT_TRUE(doc["stats"]["track_length"].is_null());
    EXPECT_TRUE(doc["stats"]["frequency"].is_null());
    EXPECT_TRUE(doc["stats"]["largest_amp"].is_null());

    // Records that stop short: the figures of the whole ones, where they
    // stop, and the usual message and status.
    Bytes cut = mq_bytes(small_head(), small_records());
    // The same three bytes as in DamagedRecordsAreShownAsFarAsTheyRead: a framelen of 1 and one of
    // its 14 bytes.
    cut.insert(cut.end(), {0x00, 0x01, 0x3F});
    std::string cut_path = dir.file("cut.mq", cut);
    r = mqdump({"--json", cut_path});
    EXPECT_EQ(2, r.status);
    const std::string where = "record 3: incomplete, framelen 1 needs 14 bytes of peaks, the file holds 1";
    EXPECT_EQ("mqdump: " + cut_path + ": " + where + "\n", r.err);
    doc = Json::parse(r.out);
    EXPECT_EQ(3, doc["stats"]["records"]);
    // The document gives the same reason as standard error, so a reader of the JSON alone can tell
    // that the figures cover only part of the file.
    EXPECT_EQ(where, doc["records_end"]);
}

// --check --json lists the same problems as --check, in the same order, each
// with its record and peak, for files damaged at random.
TEST(MqdumpCheck, JsonListsTheSameProblems)
{
    TempDir dir;
    Bytes whole = read_file(WORKED);
    std::string path = dir.path + "/damaged.mq";
    Random rng = {77};
    // Counts the rounds in which --check found something. The limit at the end shows that the
    // lists were really compared and that the damage didn't mostly miss.
    int unsound = 0;
    for (int round = 0; round < 200; round++) {
        Bytes bytes = whole;
        int changes = 1 + static_cast<int>(uniform(&rng, 0, 3));
        // Only bytes behind the header are changed, so the header stays readable and the run gets
        // as far as checking the records.
        for (int c = 0; c < changes; c++)
            bytes[static_cast<size_t>(uniform(&rng, static_cast<double>(worked_header_length()), static_cast<double>(bytes.size())))] =
                static_cast<unsigned char>(next_bits(&rng));
        write_file(path, bytes);
        CliResult text = mqdump_in_process({"--check", path});
        CliResult json = mqdump_in_process({"--check", "--json", path});
        ASSERT_EQ(text.status, json.status) << round;
        EXPECT_EQ(text.err, json.err) << round;
        if (text.status == 2)
            continue;
        Json doc = Json::parse(json.out);
        std::vector<std::string> lines = lines_of(text.out);
        // The text form has one line more than the document has problems: the verdict at the end.
        // The sizes must match before the lines are compared by index.
        ASSERT_EQ(lines.size(), doc["problems"].size() + 1) << round << "\n" << text.out << json.out;
        for (size_t i = 0; i < doc["problems"].size(); i++)
            EXPECT_EQ(lines[i], problem_line(doc["problems"][i])) << round;
        EXPECT_EQ(text.status == 0, doc["sound"].get<bool>()) << round;
        EXPECT_EQ(static_cast<long>(doc["problems"].size()), doc["problem_count"].get<long>()) << round;
        unsound += text.status == 1;
    }
    EXPECT_GT(unsound, 100);
}

// A sound file given by mistake is named as such in every form, before
// anything is shown or written.
TEST(MqdumpRefusals, SoundFile)
{
    TempDir dir;
    std::string svg = dir.path + "/out.svg", sdif = dir.path + "/out.sdif";
    const std::vector<std::vector<std::string>> forms = {{}, {"--header"}, {"--check"}, {"--csv"}, {"--json"},
                                                         {"--svg", svg}, {"--sdif", sdif}};
    for (const SoundFileStart &sound : sound_file_starts()) {
        // Each format is written under the same name, so only the contents can tell the program
        // what it has been given.
        std::string in = dir.file("speech.snd", sound.bytes);
        for (std::vector<std::string> args : forms) {
            std::string form = sound.format + std::string(" ") + (args.empty() ? "text" : args[0]);
            args.push_back(in);
            CliResult r = mqdump(args);
            EXPECT_EQ(2, r.status) << form;
            EXPECT_EQ("", r.out) << form;
            EXPECT_EQ("mqdump: " + in + ": this is a sound file, not an MQ file\n", r.err) << form;
        }
    }
    // Neither the picture nor the SDIF file was created by any form, and no temporary file stayed
    // behind.
    EXPECT_EQ(std::vector<std::string>{"speech.snd"}, dir.names());
}

// check_mq_file in-process over the file at path, its problems held up to
// spool_limit bytes: what it writes, and its problem count.
std::string check_with_spool(const std::string &path, bool json, size_t spool_limit, long *problems)
{
    FILE *in = std::fopen(path.c_str(), "rb");
    char *text = nullptr;
    size_t size = 0;
    // The stream writes into memory that it allocates itself. text and size can be relied on only
    // after the stream is flushed or closed, so the result is copied after the fclose below, and
    // the buffer is then released with free.
    FILE *out = open_memstream(&text, &size);
    RecordWalk walk;
    EXPECT_EQ(0, open_walk(&walk, in));
    // The fixed name stands in the output where the path would, so the text doesn't depend on the
    // temporary directory and its beginning can be compared literally.
    CheckOutcome outcome = check_mq_file(out, &walk, "f.mq", json, spool_limit);
    close_walk(&walk);
    std::fclose(in);
    std::fclose(out);
    std::string result(text, size);
    std::free(text);
    EXPECT_FALSE(outcome.read_error);
    *problems = outcome.problems;
    return result;
}

// --check holds its problems until it knows the record count; past its
// bound it counts the rest of the file and lets them go. Both ways give the
// same document, the header's nframes problem first, as if counted first.
TEST(MqdumpCheck, HeldProblemsComeOutAsIfCountedFirst)
{
    TempDir dir;
    std::string path = dir.path + "/damaged.mq";
    Bytes whole = read_file(WORKED);
    Random rng = {91};
    // Many problems in many records, and nframes one off.
    HeadFile head = default_head();
    // 200 records of 40 peaks, all at amplitude 0.5. Every third peak has no link, which makes 14
    // peaks in a record that link nowhere and, in the next record, 14 that no link reaches. That
    // is 28 problems in each record between the first and the last, over 5000 in all.
    std::vector<MqRecordRows> records(200);
    for (size_t k = 0; k < records.size(); k++)
        for (int i = 0; i < 40; i++)
            records[k].push_back({0.5f, 100.0f + i, 0.0f, static_cast<int16_t>(i % 3 == 0 ? 0 : i + 1)});
    head.values[9] = static_cast<uint32_t>(records.size() + 1);
    std::vector<Bytes> files = {mq_bytes(head, records)};
    // The 60 damaged files after the first have few problems each, so they cover the case in which
    // little or nothing has to be held.
    for (int round = 0; round < 60; round++) {
        Bytes bytes = whole;
        for (int c = 0; c < 3; c++)
            bytes[static_cast<size_t>(uniform(&rng, static_cast<double>(worked_header_length()),
                                              static_cast<double>(bytes.size())))] =
                static_cast<unsigned char>(next_bits(&rng));
        files.push_back(bytes);
    }
    for (size_t f = 0; f < files.size(); f++) {
        write_file(path, files[f]);
        for (bool json : {false, true}) {
            // The three counts start at -1, which no count of problems can equal, so a value left
            // unset would show.
            long held = -1, counted = -1, early = -1;
            // The three limits take the three ways through the check: the normal bound, a bound of
            // 0, so that nothing can be held, and 2000 bytes, which the first file passes midway
            // because it has more than 2000 problems.
            std::string all_held = check_with_spool(path, json, CHECK_SPOOL_BYTES, &held);
            std::string none_held = check_with_spool(path, json, 0, &counted);
            std::string some_held = check_with_spool(path, json, 2000, &early);
            EXPECT_EQ(all_held, none_held) << f << (json ? " json" : "");
            EXPECT_EQ(all_held, some_held) << f << (json ? " json" : "");
            EXPECT_EQ(held, counted);
            EXPECT_EQ(held, early);
            if (json) {
                EXPECT_NO_THROW(Json::parse(all_held)) << f;
            }
            if (f == 0) {
                // Guards the test itself: with fewer problems the middle limit might not be
                // passed. The beginning of the output then shows that the header's problem comes
                // first although the record count is known only at the end of the file.
                EXPECT_GT(held, 2000);
                std::string first = json ? "{\n  \"file\": \"f.mq\",\n  \"problems\": [\n    {\"record\":null"
                                         : "header: nframes is 201 but the file holds 200 whole records\n";
                EXPECT_EQ(first, all_held.substr(0, first.size()));
            }
        }
    }
}

TEST(MqdumpRefusals, SdifFileAndEmptyRange)
{
    TempDir dir;
    std::string sdif_in = FIXTURE_DIR "/hetro_tone.sdif";
    std::string svg = dir.path + "/out.svg", sdif = dir.path + "/out.sdif";
    const std::vector<std::vector<std::string>> forms = {
        {}, {"--header"}, {"--stats"}, {"--check"}, {"--csv"}, {"--json"}, {"--check", "--json"},
        {"--header", "--json"}, {"--svg", svg}, {"--sdif", sdif}, {"--frames", "1:2"}};
    for (std::vector<std::string> args : forms) {
        std::string form = args.empty() ? "text" : args[0];
        args.push_back(sdif_in);
        CliResult r = mqdump(args);
        EXPECT_EQ(2, r.status) << form;
        EXPECT_EQ("", r.out) << form;
        EXPECT_EQ("mqdump: " + sdif_in + ": this is an SDIF file, not an MQ file\n", r.err) << form;
    }
    // A file that only begins like one is read as MQ.
    Bytes almost = {'S', 'D', 'I', 'F', 0, 0, 0, 7, 0};
    // Read as MQ, the nine bytes are the string "SDIF", two empty strings and a string of one
    // byte, after which the file ends before string 5. The refusal therefore speaks of the header
    // and not of an SDIF file.
    CliResult r = mqdump({"--header", dir.file("almost.mq", almost)});
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.err.find(": not readable as an MQ file: header: "));

    // A range past the last record, in every form that takes one.
    HeadFile head = small_head();
    head.values[9] = 0;
    Bytes cut = mq_bytes(small_head(), small_records());
    // A single stray byte after the third record. The message then says "3 whole records", since
    // the file holds more than that.
    cut.push_back(0x00);
    struct Range {
        std::string file, range, holds;
    };
    // "5:" is the nearest miss, because the five records are numbered 0 to 4. Even ":" selects
    // nothing from a file without records. In the damaged file the empty range is reported, and
    // not the incomplete record.
    for (const Range &c : {Range{WORKED, "7:9", "5 records"}, Range{WORKED, "5:", "5 records"},
                           Range{dir.file("empty.mq", mq_bytes(head, {})), ":", "0 records"},
                           Range{dir.file("one.mq", mq_bytes(small_head(), {{}})), "1:1", "1 record"},
                           Range{dir.file("cut.mq", cut), "3:", "3 whole records"}}) {
        for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{}, {"--csv"}, {"--svg", svg}}) {
            std::string what = c.file + " " + c.range + " " + (args.empty() ? "text" : args[0]);
            args.insert(args.end(), {"--frames", c.range, c.file});
            // Removed first, so that the check at the end shows this run wrote no picture.
            fs::remove(svg);
            r = mqdump(args);
            EXPECT_EQ(2, r.status) << what;
            EXPECT_EQ("", r.out) << what;
            EXPECT_EQ("mqdump: --frames " + c.range + " selects no record: " + c.file + " holds " + c.holds + "\n" +
                          TRY_HELP,
                      r.err)
                << what;
            EXPECT_FALSE(fs::exists(svg)) << what;
        }
    }
    // The last record alone is a range.
    r = mqdump({"--frames", "4:", WORKED});
    EXPECT_EQ(0, r.status);
    EXPECT_NE(std::string::npos, r.out.find("\nrecord 4: 3 peaks\n"));

    struct Usage {
        std::vector<std::string> args;
        std::string err;
    };
    // The options appear in different orders, because a conflict has to be found whichever comes
    // first. With --json and --frames the message is about --frames, which applies to no JSON
    // form.
    for (const Usage &u : {Usage{{"--csv", "--json", WORKED}, "mqdump: --json applies only to --header, --stats and --check\n"},
                           Usage{{"--json", "--svg", svg, WORKED}, "mqdump: --json applies only to --header, --stats and --check\n"},
                           Usage{{"--json", "--frames", "1:2", WORKED},
                                 "mqdump: --frames applies only to the record dump, --csv, --svg and --html\n"},
                           Usage{{"--sdif", sdif, "--frames", "1:2", WORKED},
                                 "mqdump: --frames applies only to the record dump, --csv, --svg and --html\n"},
                           Usage{{"--sdif", sdif, "--check", WORKED}, "mqdump: --sdif cannot be given with another form\n"},
                           Usage{{"--csv", "--sdif", sdif, WORKED}, "mqdump: --sdif cannot be given with another form\n"},
                           Usage{{"--sdif=", WORKED}, "mqdump: option --sdif needs the name of the SDIF file to write\n"}}) {
        r = mqdump(u.args);
        EXPECT_EQ(2, r.status) << u.err;
        EXPECT_EQ("", r.out);
        EXPECT_EQ(u.err + TRY_HELP, r.err);
    }
    EXPECT_FALSE(fs::exists(sdif));
}

TEST(MqdumpSdif, RefusalsLeaveNoPartialFile)
{
    TempDir dir;
    std::string mq = dir.file("small.mq", mq_bytes(small_head(), small_records()));
    Bytes before = read_file(mq);
    std::string link = dir.path + "/link.sdif";
    fs::create_symlink(mq, link);
    for (const std::string &target : {mq, link}) {
        CliResult r = mqdump({"--sdif", target, mq});
        EXPECT_EQ(2, r.status) << target;
        EXPECT_EQ("mqdump: " + target + ": will not write the SDIF file over the MQ file\n", r.err) << target;
    }
    EXPECT_EQ(before, read_file(mq));

    // Records that stop short: nothing is written, and a file already there
    // stays as it was.
    std::string out = dir.path + "/out.sdif";
    Bytes cut = before;
    cut.insert(cut.end(), {0x00, 0x02, 0x3F});
    std::string cut_path = dir.file("cut.mq", cut);
    CliResult r = mqdump({"--sdif", out, cut_path});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("mqdump: " + cut_path + ": record 3: incomplete, framelen 2 needs 28 bytes of peaks, the file holds 1\n"
              "mqdump: " + out + ": not written: 3 records read whole\n",
              r.err);
    EXPECT_FALSE(fs::exists(out));
    write_file(out, {'o', 'l', 'd'});
    r = mqdump({"--sdif", out, cut_path});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ((Bytes{'o', 'l', 'd'}), read_file(out));
    // A link to the output is followed: the file it names is replaced whole.
    std::string out_link = dir.path + "/out_link.sdif";
    fs::create_symlink(out, out_link);
    r = mqdump({"--sdif", out_link, mq});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(fs::is_symlink(out_link));
    EXPECT_EQ(0, std::memcmp(read_file(out).data(), "SDIF", 4));

    HeadFile head = small_head();
    head.values[5] = float_bits(-0.01f);
    std::string negative = dir.file("negative.mq", mq_bytes(head, small_records()));
    r = mqdump({"--sdif", dir.path + "/n.sdif", negative});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("mqdump: " + negative + ": frame_period -0.01 cannot give the SDIF frames their times\n", r.err);
    EXPECT_FALSE(fs::exists(dir.path + "/n.sdif"));

    r = mqdump({"--sdif", dir.path + "/missing/out.sdif", mq});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("mqdump: " + dir.path + "/missing/out.sdif: cannot create the SDIF file: No such file or directory\n",
              r.err);
    if (fs::exists("/dev/full")) {
        r = mqdump({"--sdif", "/dev/full", mq});
        EXPECT_EQ(2, r.status);
        EXPECT_EQ("mqdump: /dev/full: write error: No space left on device\n", r.err);
    }
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(dir.path))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<std::string>{"cut.mq", "link.sdif", "negative.mq", "out.sdif", "out_link.sdif", "small.mq"}),
              left);
}

// The way back: an exported file converts again without a warning, and each
// record of the new MQ file holds the nonzero-amplitude peaks of the record
// before it in the exported one (the converter's record 0 holds the births
// of the first frame, which is the exported record 0), in the same order.
TEST(MqdumpSdif, ExportConvertsBackToTheSamePeaks)
{
    struct Input {
        std::string name;
        Bytes mq;
    };
    std::vector<Input> inputs = {{"worked_example.mq", read_file(WORKED)}};
    TempDir dir;
    std::string head = dir.file("in.head", head_bytes(default_head()));
    // These files come from real conversions, so their peaks already have the form the converter
    // writes. The random ones below add repeated and falling frequencies.
    for (const char *fixture : {"hetro_tone", "synth_harmonic", "synth_crossing", "synth_late"}) {
        std::string mq = dir.path + "/" + fixture + ".mq";
        CliResult converted = run_trackweld({FIXTURE_DIR "/" + std::string(fixture) + ".sdif", head, mq});
        ASSERT_EQ(0, converted.status) << fixture << converted.err;
        inputs.push_back({fixture, read_file(mq)});
    }
    for (uint64_t seed = 1; seed <= 40; seed++)
        inputs.push_back({"random " + std::to_string(seed), random_mq(seed)});
    // The entry is added with its name first and gets its bytes through back() below, so no other
    // input may be added in between.
    inputs.push_back({"random SDIF 7", {}});
    {
        std::string sdif = dir.file("random.sdif", random_sdif(7));
        std::string mq = dir.path + "/random.mq";
        ASSERT_EQ(0, run_trackweld({sdif, head, mq}).status);
        inputs.back().mq = read_file(mq);
    }
    for (const Input &input : inputs) {
        std::string mq = dir.file("export.mq", input.mq);
        std::string sdif = dir.path + "/export.sdif", back = dir.path + "/back.mq";
        // The round trip: the MQ file is exported to SDIF, that is converted to a second MQ file,
        // and the nonzero peaks of both are compared. The header given to the converter is the
        // same for all inputs, since only the records count here.
        CliResult r = mqdump({"--sdif", sdif, mq});
        ASSERT_EQ(0, r.status) << input.name << r.err;
        EXPECT_EQ("", r.out + r.err) << input.name;
        CliResult converted = run_trackweld({sdif, head, back});
        ASSERT_EQ(0, converted.status) << input.name << converted.err;
        EXPECT_EQ("", converted.err) << input.name;
        // The converter reports rows it drops or frames it shortens on standard output too, so an
        // empty standard error alone would not prove that all peaks arrived.
        EXPECT_EQ(std::string::npos, converted.out.find("WARNING")) << input.name << converted.out;
        EXPECT_EQ(std::string::npos, converted.out.find("framelen reduced")) << input.name;
        auto exported = nonzero_peaks(input.mq), returned = nonzero_peaks(read_file(back));
        if (exported.empty()) {   // no frames: no records
            EXPECT_TRUE(returned.empty()) << input.name;
            continue;
        }
        // The converter adds a record before the first frame and one after the last, so 3 exported
        // records come back as 5. The two added ones hold only the zero peaks of births and deaths
        // and are empty after the filter.
        ASSERT_EQ(exported.size() + 2, returned.size()) << input.name;
        EXPECT_TRUE(returned.front().empty()) << input.name;
        EXPECT_TRUE(returned.back().empty()) << input.name;
        // Record k returns as record k + 1. The floats are compared for equality without a
        // tolerance, so amplitude, frequency and phase must come through both conversions without
        // any rounding.
        for (size_t k = 0; k < exported.size(); k++)
            EXPECT_EQ(exported[k], returned[k + 1]) << input.name << " record " << k;
    }
}

// A file too large to draw link by link: the picture stays a few megabytes,
// a valid document of at most one path per level, its tracks drawn one step
// per pixel column, and a track below the lowest level is left out.
TEST(MqdumpSvg, LargeFilesAreDrawnByPixelColumn)
{
    const int tracks = 40, records = 8000;
    // Track 1 at quiet_amp, the others louder.
    auto large_mq = [&](float quiet_amp) {
        // Built like the file in ThousandsOfRecordsStayFewPaths: zero amplitude at both ends and a
        // link to the same position. The frequencies are 100 Hz apart and sway by 20 Hz, so the
        // tracks stay apart.
        std::vector<MqRecordRows> rows(records);
        for (int k = 0; k < records; k++)
            for (int t = 0; t < tracks; t++) {
                bool end = k == 0 || k == records - 1;
                float amp = end ? 0.0f : t == 0 ? quiet_amp : std::pow(2.0f, -static_cast<float>(t % 8));
                rows[k].push_back({amp, 100.0f * (t + 1) + 20.0f * std::sin(k / 300.0f), 0.0f,
                                   static_cast<int16_t>(k == records - 1 ? 0 : t + 1)});
            }
        HeadFile head = small_head();
        head.values[3] = float_bits(1.0f);
        head.values[9] = records;
        return mq_bytes(head, rows);
    };
    TempDir dir;
    // 1e-5 of the full amplitude lies below the lowest level and 0.5 well above it. Otherwise the
    // two files are the same, so any difference between the pictures comes from track 1.
    std::string quiet = dir.file("quiet.mq", large_mq(1e-5f)), loud = dir.file("loud.mq", large_mq(0.5f));
    std::string svg = dir.path + "/large.svg";
    std::vector<size_t> steps;
    for (const std::string &mq : {quiet, loud}) {
        CliResult r = mqdump({"--svg", svg, mq});
        ASSERT_EQ(0, r.status) << r.err;
        std::string doc = text_of(read_file(svg));
        EXPECT_LT(doc.size(), 1000000u) << mq;
        std::string why;
        EXPECT_TRUE(well_formed_xml(doc, "svg", &why)) << why;
        EXPECT_LE(count_of(doc, "<path "), 8u);
        // 40 tracks with 7999 links each are 319960. The note gives the number in the file and not
        // the number of steps drawn.
        EXPECT_NE(std::string::npos, doc.find(">319960 links, merged within each pixel column, those below the lowest "
                                              "level left out</text>"));
        // Merged steps are written with a small l, so they are counted apart from the capital L of
        // links drawn one by one.
        steps.push_back(count_of(path_data(doc), "l"));
        // One step per pixel column (1080 of them) and track, at most.
        EXPECT_LE(steps.back(), static_cast<size_t>(tracks * 1080)) << mq;
        // The lower limit leaves out one track, because the first of the two pictures doesn't show
        // the quiet one: 39 tracks with at least 1000 columns each.
        EXPECT_GE(steps.back(), static_cast<size_t>((tracks - 1) * 1000)) << mq;
    }
    // At -100 dB the quiet track is left out.
    EXPECT_GE(steps[1] - steps[0], 1000u);

    // The same records in a range of a few thousand: every link again.
    CliResult r = mqdump({"--svg", svg, "--frames", "1000:2999", quiet});
    ASSERT_EQ(0, r.status) << r.err;
    std::string doc = text_of(read_file(svg));
    EXPECT_EQ(static_cast<size_t>(tracks * 1999), count_of(path_data(doc), "L"));
    EXPECT_EQ(std::string::npos, doc.find("merged"));
}

// Every cut of a valid file in the JSON forms and --sdif: a header cut
// short refuses at once; otherwise a whole document (with where the records
// stop), and an SDIF file only from a file that ends on a record.
TEST(MqdumpReader, JsonAndSdifSurviveEveryTruncation)
{
    TempDir dir;
    Bytes whole = read_file(WORKED);
    size_t header_length = worked_header_length();
    std::vector<size_t> boundaries = record_boundaries(whole, header_length);
    std::string path = dir.path + "/cut.mq";
    std::string sdif = dir.path + "/cut.sdif";
    Bytes whole_sdif = read_file(FIXTURE_DIR "/worked_example.sdif");
    for (size_t length = 0; length < whole.size(); length++) {
        write_file(path, Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
        long whole_records = static_cast<long>(
            std::upper_bound(boundaries.begin(), boundaries.end(), length) - boundaries.begin() - 1);
        bool on_boundary = std::binary_search(boundaries.begin(), boundaries.end(), length);
        std::string where = "cut at " + std::to_string(length);
        std::string refusal = "mqdump: " + path + ": not readable as an MQ file: header: ";
        fs::remove(sdif);
        CliResult json = mqdump_in_process({"--json", path});
        CliResult check = mqdump_in_process({"--check", "--json", path});
        CliResult exported = mqdump_in_process({"--sdif", sdif, path});
        if (length < header_length) {
            for (const CliResult *r : {&json, &check, &exported}) {
                EXPECT_EQ(2, r->status) << where;
                EXPECT_EQ("", r->out) << where;
                EXPECT_EQ(0u, r->err.rfind(refusal, 0)) << where;
                EXPECT_EQ(1u, lines_of(r->err).size()) << where;
            }
            EXPECT_FALSE(fs::exists(sdif)) << where;
            continue;
        }
        Json doc = Json::parse(json.out);
        EXPECT_EQ(whole_records, doc["stats"]["records"].get<long>()) << where;
        EXPECT_EQ(on_boundary ? 0 : 2, json.status) << where;
        if (on_boundary) {
            EXPECT_EQ("clean", doc["records_end"]) << where;
        } else {
            EXPECT_EQ("mqdump: " + path + ": " + doc["records_end"].get<std::string>() + "\n", json.err) << where;
            EXPECT_EQ(0u, doc["records_end"].get<std::string>().rfind("record " + std::to_string(whole_records) + ": ", 0))
                << where;
        }

        EXPECT_EQ(1, check.status) << where;
        Json verdict = Json::parse(check.out);
        EXPECT_FALSE(verdict["sound"].get<bool>()) << where;
        EXPECT_EQ(whole_records, verdict["records"].get<long>()) << where;
        EXPECT_EQ("nframes is 5 but the file holds " + std::to_string(whole_records) + " whole records",
                  verdict["problems"][0]["problem"])
            << where;
        if (!on_boundary) {
            EXPECT_EQ(whole_records, verdict["problems"].back()["record"].get<long>()) << where;
            EXPECT_TRUE(verdict["problems"].back()["peak"].is_null()) << where;
        }

        EXPECT_EQ(on_boundary ? 0 : 2, exported.status) << where;
        EXPECT_EQ(on_boundary, fs::exists(sdif)) << where;
        if (on_boundary) {
            // The frames of the whole records: the golden file up to them.
            Bytes bytes = read_file(sdif);
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), whole_sdif.begin())) << where;
        } else {
            std::vector<std::string> err = lines_of(exported.err);
            ASSERT_EQ(2u, err.size()) << where;
            EXPECT_EQ(0u, err[0].rfind("mqdump: " + path + ": record " + std::to_string(whole_records) + ": ", 0))
                << where;
            EXPECT_EQ(0u, err[1].rfind("mqdump: " + sdif + ": not written: ", 0)) << where;
        }
    }
}

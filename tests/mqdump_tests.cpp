// mqdump: its command line, the golden text, --stats and --csv forms, the
// problems --check finds, the SVG picture, every file trackweld writes
// passing --check, and a reader that survives any cut or damaged byte.
// The exhaustive sweeps call the program's run in-process; the rest runs the
// built program.
//
// tests/fixtures/worked_example.mq is trackweld's output, with
// SOURCE_DATE_EPOCH=0, for three 10 ms frames (100, 200, 300 Hz, then 101,
// 250, 305 Hz twice, with phases) and default_head() whose string 8 is
// "say \"hi\"\t\\ \x01\xe9"; the .txt, .stats.txt and .csv files beside it are
// the golden outputs of mqdump, checked by hand against the record layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mqdump/mqdump.h"
#include "support/cli_runner.h"
#include "support/fixture_builder.h"
#include "support/mq_builder.h"

namespace fs = std::filesystem;

namespace {

const std::string WORKED = FIXTURE_DIR "/worked_example.mq";
const std::string TRY_HELP = "Try 'mqdump --help' for more information.\n";

CliResult mqdump(const std::vector<std::string> &args)
{
    return run_program(MQDUMP_BIN, args);
}

std::string text_of(const Bytes &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

std::string stream_text(FILE *f)
{
    std::fflush(f);
    long end = std::ftell(f);
    std::rewind(f);
    std::string text(static_cast<size_t>(end > 0 ? end : 0), '\0');
    if (end > 0) {
        EXPECT_EQ(text.size(), std::fread(&text[0], 1, text.size(), f));
    }
    return text;
}

// The program's run in-process, with its output and messages captured.
CliResult mqdump_in_process(std::vector<std::string> args, FILE *out = nullptr)
{
    std::vector<char *> argv;
    std::string name = "mqdump";
    argv.push_back(&name[0]);
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    bool own_out = out == nullptr;
    if (own_out)
        out = std::tmpfile();
    FILE *err = std::tmpfile();
    CliResult r;
    r.status = run_mqdump(static_cast<int>(argv.size() - 1), argv.data(), out, err);
    r.out = own_out ? stream_text(out) : "";
    r.err = stream_text(err);
    if (own_out)
        std::fclose(out);
    std::fclose(err);
    return r;
}

struct TempDir {
    std::string path = make_temp_dir();
    ~TempDir() { fs::remove_all(path); }
    std::string file(const std::string &name, const Bytes &bytes) const
    {
        std::string p = path + "/" + name;
        write_file(p, bytes);
        return p;
    }
};

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        n++;
    return n;
}

// Offsets at which a record starts, and the file's end, after the header.
std::vector<size_t> record_boundaries(const Bytes &mq, size_t header_length)
{
    std::vector<size_t> at = {header_length};
    while (at.back() < mq.size())
        at.push_back(at.back() + 2 + 14 * static_cast<size_t>(get_be16(mq, at.back())));
    EXPECT_EQ(mq.size(), at.back());
    return at;
}

size_t worked_header_length()
{
    HeadFile head = default_head();
    head.strings[7] = "say \"hi\"\t\\ \x01\xe9";
    return mq_header_length(head);
}

// The small sound file the corruptions start from: two tracks over three
// records, born and dying on zero-amplitude peaks.
HeadFile small_head()
{
    HeadFile head = default_head();
    head.strings[9] = "Thu Jan 01 00:00:00 1970\n";
    head.values[5] = float_bits(0.01f);   // frame_period
    head.values[9] = 3;                   // nframes
    return head;
}

std::vector<MqRecordRows> small_records()
{
    return {{{0, 100, 0, 1}, {0, 200, 0, 2}},
            {{0.5f, 100, 0.125f, 1}, {0.25f, 200, 0.25f, 2}},
            {{0, 100, 0.25f, 0}, {0, 200, 0.5f, 0}}};
}

bool fail(std::string *why, const std::string &reason)
{
    *why = reason;
    return false;
}

// Checks the tags of an XML document nest and close, attribute values are
// quoted and every '&' starts an entity, with one root element named root.
bool well_formed_xml(const std::string &doc, const std::string &root, std::string *why)
{
    std::vector<std::string> open;
    bool had_root = false;
    size_t i = 0;
    auto name_at = [&](size_t &at) {
        size_t start = at;
        while (at < doc.size() && (std::isalnum(static_cast<unsigned char>(doc[at])) || doc[at] == '-' ||
                                   doc[at] == ':' || doc[at] == '_'))
            at++;
        return doc.substr(start, at - start);
    };
    auto entity_ok = [&](size_t at) {
        for (const char *e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
            if (doc.compare(at, std::strlen(e), e) == 0)
                return true;
        return false;
    };
    if (doc.compare(0, 5, "<?xml") == 0)
        i = doc.find("?>") + 2;
    while (i < doc.size()) {
        char c = doc[i];
        if (c == '&' && !entity_ok(i))
            return fail(why, "bare & at " + std::to_string(i));
        if (c != '<') {
            if (open.empty() && !std::isspace(static_cast<unsigned char>(c)))
                return fail(why, "text outside the root at " + std::to_string(i));
            i++;
            continue;
        }
        i++;
        if (i < doc.size() && doc[i] == '/') {
            i++;
            std::string name = name_at(i);
            if (open.empty() || open.back() != name || i >= doc.size() || doc[i] != '>')
                return fail(why, "misplaced </" + name + ">");
            open.pop_back();
            i++;
            continue;
        }
        std::string name = name_at(i);
        if (name.empty())
            return fail(why, "bad tag at " + std::to_string(i));
        if (open.empty()) {
            if (had_root || name != root)
                return fail(why, "root is " + name);
            had_root = true;
        }
        for (;;) {
            while (i < doc.size() && std::isspace(static_cast<unsigned char>(doc[i])))
                i++;
            if (i >= doc.size())
                return fail(why, "unclosed <" + name);
            if (doc[i] == '>') {
                open.push_back(name);
                i++;
                break;
            }
            if (doc.compare(i, 2, "/>") == 0) {
                i += 2;
                break;
            }
            std::string attribute = name_at(i);
            if (attribute.empty() || i + 1 >= doc.size() || doc[i] != '=' || doc[i + 1] != '"')
                return fail(why, "bad attribute in <" + name);
            size_t end = doc.find('"', i + 2);
            if (end == std::string::npos || doc.find('<', i + 2) < end)
                return fail(why, "unquoted attribute " + attribute);
            for (size_t k = i + 2; k < end; k++)
                if (doc[k] == '&' && !entity_ok(k))
                    return fail(why, "bare & in " + attribute);
            i = end + 1;
        }
    }
    if (!open.empty() || !had_root)
        return fail(why, "unclosed elements");
    return true;
}

// The path data of the level paths, joined.
std::string path_data(const std::string &svg)
{
    std::string data;
    for (size_t at = svg.find("<path "); at != std::string::npos; at = svg.find("<path ", at + 1)) {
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
         "mqdump: --frames applies only to the record dump, --csv and --svg\n" + TRY_HELP},
        {{"--stats", "--frames", "1:2", WORKED},
         "mqdump: --frames applies only to the record dump, --csv and --svg\n" + TRY_HELP},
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

    CliResult help = mqdump({"--stats", "--help", "--bogus"});
    EXPECT_EQ(0, help.status);
    EXPECT_EQ("", help.err);
    EXPECT_EQ(0u, help.out.rfind("usage: mqdump [--header | --stats | --check | --csv | --svg OUT.svg] "
                                 "[--frames FIRST:LAST] FILE.mq\n",
                                 0));
    for (const char *option : {"--header", "--stats", "--check", "--csv", "--svg OUT.svg", "--frames FIRST:LAST"})
        EXPECT_NE(std::string::npos, help.out.find("\n  " + std::string(option))) << option;
}

TEST(MqdumpForms, GoldenTextStatsAndCsv)
{
    struct Case {
        std::vector<std::string> args;
        std::string golden;
    };
    for (const Case &c : {Case{{WORKED}, "worked_example.txt"}, Case{{"--stats", WORKED}, "worked_example.stats.txt"},
                          Case{{WORKED, "--csv"}, "worked_example.csv"}, Case{{"--", WORKED}, "worked_example.txt"}}) {
        CliResult r = mqdump(c.args);
        EXPECT_EQ(0, r.status) << c.golden;
        EXPECT_EQ("", r.err) << c.golden;
        EXPECT_EQ(text_of(read_file(FIXTURE_DIR "/" + c.golden)), r.out) << c.golden;
    }
}

TEST(MqdumpForms, HeaderAloneAndFrameRanges)
{
    std::string full = text_of(read_file(FIXTURE_DIR "/worked_example.txt"));
    std::vector<std::string> golden_csv = lines_of(text_of(read_file(FIXTURE_DIR "/worked_example.csv")));
    // The golden dump cut into the header and one section per record.
    std::string header = full.substr(0, full.find("record 0:"));
    std::vector<std::string> sections;
    for (size_t at = full.find("record 0:"); at != std::string::npos;) {
        size_t next = full.find("\nrecord ", at);
        sections.push_back(full.substr(at, next == std::string::npos ? std::string::npos : next + 1 - at));
        at = next == std::string::npos ? next : next + 1;
    }
    ASSERT_EQ(5u, sections.size());

    CliResult r = mqdump({"--header", WORKED});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(header, r.out);
    EXPECT_NE(std::string::npos, header.find("\n  string  8  \"say \\\"hi\\\"\\t\\\\ \\x01\\xe9\"\n"));
    EXPECT_NE(std::string::npos, header.find("\n  string 10  \"Thu Jan 01 00:00:00 1970\\n\"\n"));
    EXPECT_NE(std::string::npos, header.find("\n  value   9  value9        hex      0xcafebabe\n"));

    struct Range {
        std::string text;
        size_t first, last;   // records expected, inclusive; first > last for none
    };
    for (const Range &range : {Range{"1:2", 1, 2}, Range{":1", 0, 1}, Range{"3:", 3, 4}, Range{":", 0, 4},
                               Range{"4:4", 4, 4}}) {
        std::string expected = header;
        for (size_t k = range.first; k <= range.last; k++)
            expected += sections[k];
        r = mqdump({"--frames", range.text, WORKED});
        EXPECT_EQ(0, r.status) << range.text;
        EXPECT_EQ(expected, r.out) << range.text;

        std::string expected_csv = golden_csv[0] + "\n";
        for (size_t i = 1; i < golden_csv.size(); i++) {
            size_t frame = std::stoul(golden_csv[i]);
            if (frame >= range.first && frame <= range.last)
                expected_csv += golden_csv[i] + "\n";
        }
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
    EXPECT_EQ(WORKED + ": sound, 5 records, 17 peaks\n", r.out);

    // No records at all, and a record of no peaks.
    HeadFile head = small_head();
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
        std::function<void(Records &, HeadFile &)> change;
        Bytes tail;   // bytes appended after the records
        std::vector<std::string> problems;
    };
    auto none = [](Records &, HeadFile &) {};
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
        Records records = small_records();
        HeadFile head = small_head();
        c.change(records, head);
        Bytes bytes = mq_bytes(head, records);
        bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
        std::string path = dir.file("bad.mq", bytes);
        std::string expected;
        for (const std::string &p : c.problems)
            expected += p + "\n";
        size_t n = c.problems.size();
        expected += path + ": not sound, " + std::to_string(n) + (n == 1 ? " problem\n" : " problems\n");
        CliResult r = mqdump({"--check", path});
        EXPECT_EQ(1, r.status) << c.name;
        EXPECT_EQ(expected, r.out) << c.name;
        EXPECT_EQ("", r.err) << c.name;
    }
}

TEST(MqdumpCheck, UnreadableHeaders)
{
    HeadFile head = small_head();
    Bytes good = mq_bytes(head, small_records());
    size_t string3 = head.strings[0].size() + head.strings[1].size() + 2;
    HeadFile long_string = head;
    long_string.strings[1] = std::string(80, 'x');
    HeadFile longest = head;
    longest.strings[1] = std::string(79, 'x');
    struct Case {
        const char *name;
        Bytes bytes;
        std::string fault;
    };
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
    bytes.insert(bytes.end(), {0x00, 0x01, 0x3F});
    std::string path = dir.file("cut.mq", bytes);
    const std::string message = "mqdump: " + path + ": record 3: incomplete, framelen 1 needs 14 bytes of peaks, the file holds 1\n";
    for (const char *mode : {"--stats", "--csv"}) {
        CliResult r = mqdump({mode, path});
        EXPECT_EQ(2, r.status) << mode;
        EXPECT_EQ(message, r.err) << mode;
    }
    CliResult r = mqdump({path});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(message, r.err);
    EXPECT_NE(std::string::npos, r.out.find("\nrecord 2: 2 peaks\n"));
    EXPECT_EQ(std::string::npos, r.out.find("\nrecord 3"));
    r = mqdump({"--header", path});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
}

// Every cut of a valid file, in every form: a clean one-line message and
// status 2, or a --check problem, never a crash (the sanitizer build runs
// this too).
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
            } else {
                EXPECT_EQ(2, r.status) << where;
                ASSERT_EQ(1u, err.size()) << where;
                EXPECT_EQ(0u, err[0].rfind("mqdump: " + path + ": record " + std::to_string(whole_records) + ": ", 0))
                    << where;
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
    std::mt19937 rng(20240501);
    for (int round = 0; round < 300; round++) {
        Bytes bytes = whole;
        int changes = 1 + static_cast<int>(rng() % 4);
        for (int c = 0; c < changes; c++)
            bytes[rng() % bytes.size()] = static_cast<unsigned char>(rng());
        write_file(path, bytes);
        for (std::vector<std::string> args :
             std::vector<std::vector<std::string>>{{}, {"--stats"}, {"--check"}, {"--csv"}, {"--svg", svg}}) {
            args.push_back(path);
            CliResult r = mqdump_in_process(args);
            EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 2) << round;
            if (r.status == 2) {
                EXPECT_EQ(0u, r.err.rfind("mqdump: ", 0)) << round;
            }
        }
    }
}

TEST(MqdumpReader, FailedOutputIsNotSuccess)
{
    FILE *full = std::fopen("/dev/full", "w");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full";
    CliResult r = mqdump_in_process({"--csv", WORKED}, full);
    std::fclose(full);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("mqdump: write error on standard output\n", r.err);

    r = mqdump({"--svg", "/dev/full", WORKED});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("mqdump: /dev/full: write error\n", r.err);
}

TEST(MqdumpSvg, EveryLinkIsDrawnInAValidDocument)
{
    TempDir dir;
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
    EXPECT_NE(std::string::npos, doc.find("srate 44100 Hz, duration 0.03 s, maxamp 0.875, frame_period 0.01 s, "
                                          "fftlen 4096, nframes 5"));
    EXPECT_NE(std::string::npos, doc.find(">time (s)</text>"));
    EXPECT_NE(std::string::npos, doc.find(">frequency (Hz)</text>"));
    // Ticks: the time axis reaches record 4 at 0.04 s, the frequency axis 305 Hz.
    EXPECT_NE(std::string::npos, doc.find(">0.040</text>"));
    EXPECT_NE(std::string::npos, doc.find(">350</text>"));
    // The worked example has 13 links; each is one line command.
    std::string data = path_data(doc);
    EXPECT_EQ(13u, count_of(data, "L"));
    EXPECT_LE(count_of(doc, "<path "), 8u);

    // Records 1 and 2 alone: the four links between them.
    r = mqdump({"--frames", "1:2", "--svg=" + svg, mq});
    ASSERT_EQ(0, r.status) << r.err;
    doc = text_of(read_file(svg));
    EXPECT_TRUE(well_formed_xml(doc, "svg", &why)) << why;
    EXPECT_EQ(4u, count_of(path_data(doc), "L"));
    EXPECT_NE(std::string::npos, doc.find(", records 1 to 2</text>"));
}

TEST(MqdumpSvg, ThousandsOfRecordsStayFewPaths)
{
    // 24 tracks over 3000 records, each of one steady amplitude, so each is
    // one run of one level path.
    const int tracks = 24, records = 3000;
    std::vector<MqRecordRows> rows(records);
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
    ASSERT_EQ(0, mqdump({"--check", mq}).status);
    std::string svg = dir.path + "/long.svg";
    CliResult r = mqdump({"--svg", svg, mq});
    ASSERT_EQ(0, r.status) << r.err;
    std::string doc = text_of(read_file(svg));
    std::string why;
    EXPECT_TRUE(well_formed_xml(doc, "svg", &why)) << why;
    EXPECT_LE(count_of(doc, "<path "), 8u);
    std::string data = path_data(doc);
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
    EXPECT_EQ("mqdump: " + dir.path + "/missing/out.svg: No such file or directory\n", r.err);
}

namespace {

// A random analysis: partials that drift, die and are born from frame to
// frame, sometimes split over several matrices, sometimes with rows out of
// order (dropped by the converter), frames of another stream, equal time
// tags, zero amplitudes.
Bytes random_sdif(unsigned seed)
{
    std::mt19937 rng(seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto chance = [&](double p) { return uniform(0.0, 1.0) < p; };
    SdifBuilder b = sdif_file();
    std::vector<double> partials;
    double time = uniform(0.0, 0.05);
    int frames = static_cast<int>(uniform(0, 40));
    for (int f = 0; f < frames; f++) {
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
        if (!rows.empty() && chance(0.1))
            rows.insert(rows.begin() + static_cast<long>(rng() % rows.size()), rows[rng() % rows.size()]);
        int32_t stream = chance(0.05) ? 1 : 0;
        int matrices = chance(0.2) ? 1 + static_cast<int>(rng() % 3) : 1;
        begin_frame(b, time, stream, matrices);
        size_t per = rows.size() / static_cast<size_t>(matrices) + 1;
        for (int m = 0; m < matrices; m++) {
            size_t from = std::min(rows.size(), per * static_cast<size_t>(m));
            size_t to = std::min(rows.size(), from + per);
            add_matrix(b, std::vector<Row>(rows.begin() + static_cast<long>(from), rows.begin() + static_cast<long>(to)));
        }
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
    std::map<std::pair<long, long>, long> track_at;
    std::vector<std::pair<long, long>> links;   // (frame, link) of each row
    std::vector<long> tracks;
    long highest = 0;
    for (size_t i = 1; i < lines.size(); i++) {
        std::vector<std::string> cells;
        std::istringstream in(lines[i]);
        for (std::string cell; std::getline(in, cell, ',');)
            cells.push_back(cell);
        ASSERT_EQ(8u, cells.size()) << what << lines[i];
        long frame = std::stol(cells[0]), position = std::stol(cells[1]), track = std::stol(cells[6]);
        EXPECT_LE(track, highest + 1) << what << lines[i];
        highest = std::max(highest, track);
        track_at[{frame, position}] = track;
        links.push_back({frame, std::stol(cells[5])});
        tracks.push_back(track);
    }
    for (size_t i = 0; i < links.size(); i++)
        if (links[i].second != 0) {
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
        ASSERT_EQ(0, converted.status) << input.name << converted.err;
        CliResult check = mqdump({"--check", mq});
        EXPECT_EQ(0, check.status) << input.name << "\n" << check.out << check.err;
        EXPECT_EQ(1u, lines_of(check.out).size()) << input.name;
        EXPECT_NE(std::string::npos, check.out.find(mq + ": sound, ")) << input.name;
        CliResult csv = mqdump({"--csv", mq});
        EXPECT_EQ(0, csv.status) << input.name;
        expect_consistent_tracks(csv.out, input.name);
    }
}

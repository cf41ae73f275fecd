// mqdump --html at the command line: its options and messages, the page
// written through the output-file rules and never over the input, a page
// that loads nothing from outside, the data it holds read back (every peak
// with the track numbers of --csv), the bound between every peak and the
// pyramid, and the page's size for files of any shape. What the page does
// in a browser is tests/browser/page_test.js.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/cli_runner.h"
#include "support/fixture_builder.h"
#include "support/mq_builder.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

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

// The text of the page's script element of the given id.
std::string script_text(const std::string &page, const std::string &id)
{
    std::string open = "<script type=\"application/json\" id=\"" + id + "\">";
    size_t at = page.find(open);
    if (at == std::string::npos)
        return "";
    at += open.size();
    return page.substr(at, page.find("</script>", at) - at);
}

Json page_data(const std::string &page)
{
    return Json::parse(script_text(page, "mq-data"));
}

// The bytes of base64 text, read strictly: groups of four digits, the last
// group padded with one or two '=' and nothing after them, the bits the
// padding leaves unused zero. Browsers read more leniently than that, so a
// page must hold only text every decoder reads alike; anything else fails
// the test.
Bytes base64_bytes(const std::string &text)
{
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    if (text.size() % 4 != 0) {
        ADD_FAILURE() << "base64 of " << text.size() << " characters, not a multiple of 4";
        return out;
    }
    size_t pad = text.size() >= 1 && text.back() == '=' ? (text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1) : 0;
    uint32_t group = 0;
    int bits = 0;
    for (size_t i = 0; i < text.size() - pad; i++) {
        size_t digit = digits.find(text[i]);
        if (digit == std::string::npos) {
            ADD_FAILURE() << "base64 character '" << text[i] << "' at " << i;
            return Bytes();
        }
        group = group << 6 | static_cast<uint32_t>(digit);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>(group >> bits & 0xff));
        }
    }
    if ((group & ((1u << bits) - 1)) != 0)
        ADD_FAILURE() << "base64 padding leaves bits that are not zero";
    return out;
}

// Little-endian numbers of a base64 array, which holds whole numbers only.
template <typename T>
std::vector<T> numbers_of(const Json &text)
{
    Bytes bytes = base64_bytes(text.get<std::string>());
    EXPECT_EQ(0u, bytes.size() % sizeof(T)) << "base64 of " << bytes.size() << " bytes of numbers of " << sizeof(T);
    std::vector<T> values(bytes.size() / sizeof(T));
    for (size_t i = 0; i < values.size(); i++) {
        uint64_t v = 0;
        for (size_t b = 0; b < sizeof(T); b++)
            v |= static_cast<uint64_t>(bytes[i * sizeof(T) + b]) << (8 * b);
        auto narrow = static_cast<typename std::conditional<sizeof(T) == 2, uint16_t, uint32_t>::type>(v);
        std::memcpy(&values[i], &narrow, sizeof(T));
    }
    return values;
}

// A mono 16-bit WAV file of a sine of freq Hz at amplitude amp.
Bytes sine_wav(double rate, long frames, double freq, double amp)
{
    Bytes b;
    auto put32 = [&b](uint32_t v) { for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto put16 = [&b](uint16_t v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); };
    auto text = [&b](const char *t) { b.insert(b.end(), t, t + 4); };
    text("RIFF"); put32(static_cast<uint32_t>(36 + 2 * frames)); text("WAVE");
    text("fmt "); put32(16); put16(1); put16(1); put32(static_cast<uint32_t>(rate)); put32(static_cast<uint32_t>(rate * 2));
    put16(2); put16(16);
    text("data"); put32(static_cast<uint32_t>(2 * frames));
    for (long n = 0; n < frames; n++)
        put16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(32767 * amp * std::sin(2 * M_PI * freq * n / rate)))));
    return b;
}

HeadFile head_of(long records)
{
    HeadFile head = default_head();
    head.strings[9] = "Thu Jan 01 00:00:00 1970\n";
    head.values[3] = float_bits(0.5f);   // maxamp
    head.values[5] = float_bits(0.01f);
    head.values[9] = static_cast<uint32_t>(records);
    return head;
}

// records records of width peaks each, peak i linked to peak i of the next
// record while link is true (the last record links nowhere).
std::vector<MqRecordRows> grid(long records, int width, bool link)
{
    std::vector<MqRecordRows> out(static_cast<size_t>(records));
    for (long k = 0; k < records; k++)
        for (int i = 0; i < width; i++)
            out[static_cast<size_t>(k)].push_back(
                {0.5f, 100.0f + 10.0f * static_cast<float>(i), 0.0f,
                 static_cast<int16_t>(link && k + 1 < records ? i + 1 : 0)});
    return out;
}

TEST(MqdumpHtmlOptions, UsageErrors)
{
    TempDir dir;
    std::string page = dir / "p.html";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{WORKED, "--html"}, "mqdump: option --html needs the name of the HTML file to write\n" + TRY_HELP},
        {{"--html=", WORKED}, "mqdump: option --html needs the name of the HTML file to write\n" + TRY_HELP},
        {{"--html", page, "--csv", WORKED}, "mqdump: --html cannot be given with another form\n" + TRY_HELP},
        {{"--svg", dir / "a.svg", "--html", page, WORKED}, "mqdump: --html cannot be given with another form\n" + TRY_HELP},
        {{"--html", page, "--html", page, WORKED}, "mqdump: --html cannot be given with another form\n" + TRY_HELP},
        {{"--html", page, "--json", WORKED}, "mqdump: --json applies only to --header, --stats and --check\n" + TRY_HELP},
        {{"--stats", "--frames", "1:2", WORKED},
         "mqdump: --frames applies only to the record dump, --csv, --svg and --html\n" + TRY_HELP},
        {{"--sound", WORKED, WORKED}, "mqdump: --sound applies only to --html\n" + TRY_HELP},
        {{"--html", page, "--sound=", WORKED}, "mqdump: option --sound needs the name of a WAV file\n" + TRY_HELP},
        {{"--html", page, "--frames", "5:", WORKED},
         "mqdump: --frames 5: selects no record: " + WORKED + " holds 5 records\n" + TRY_HELP},
    };
    for (const Case &c : cases) {
        CliResult r = mqdump(c.args);
        EXPECT_EQ(2, r.status) << c.args[0];
        EXPECT_EQ("", r.out);
        EXPECT_EQ(c.err, r.err) << c.args[0];
        EXPECT_FALSE(fs::exists(page)) << c.args[0];
    }
    CliResult help = mqdump({"--help"});
    EXPECT_NE(std::string::npos, help.out.find("       mqdump --html OUT.html [--sound SOUND.wav] [--frames FIRST:LAST] FILE.mq\n"));
    EXPECT_NE(std::string::npos, help.out.find("  --html OUT.html "));
}

// The page holds everything it shows: no address, no outside resource, a
// policy that lets it reach nothing, and a name that cannot become markup.
TEST(MqdumpHtmlPage, SelfContainedWithTheNameEscaped)
{
    TempDir dir;
    fs::create_directory(dir / "a<b>&<");
    std::string mq = dir / "a<b>&</script>.mq";
    fs::copy_file(WORKED, mq);
    std::string page = dir / "p.html";
    CliResult r = mqdump({"--html", page, mq});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_EQ("", r.err);
    std::string doc = text_of(read_file(page));
    EXPECT_EQ(0u, doc.rfind("<!DOCTYPE html>\n", 0));
    EXPECT_NE(std::string::npos, doc.find("content=\"default-src 'none'; script-src 'unsafe-inline';"));
    for (const char *outside : {"http:", "https:", "ftp:", " src=", " href=", "<link", "<img", "<iframe", "import("})
        EXPECT_EQ(std::string::npos, doc.find(outside)) << outside;
    EXPECT_NE(std::string::npos, doc.find("<title>" + dir.path + "/a&lt;b&gt;&amp;&lt;/script&gt;.mq</title>"));
    EXPECT_EQ(3u, [&] {
        size_t n = 0;
        for (size_t at = doc.find("</script>"); at != std::string::npos; at = doc.find("</script>", at + 1))
            n++;
        return n;
    }());
    Json summary = Json::parse(script_text(doc, "mq-summary"));
    EXPECT_EQ(mq, summary["file"]);
    EXPECT_EQ(4, summary["stats"]["tracks"]);
    EXPECT_EQ("clean", summary["records_end"]);
    EXPECT_EQ(std::string::npos, script_text(doc, "mq-summary").find('<'));
}

// Every peak, as the file holds it, with the track numbers of --csv, for
// the whole file and for a range.
TEST(MqdumpHtmlPage, HoldsEveryPeakWithTheTracksOfCsv)
{
    TempDir dir;
    std::string page = dir / "p.html";
    for (std::vector<std::string> range : std::vector<std::vector<std::string>>{{}, {"--frames", "1:3"}}) {
        std::vector<std::string> args = {"--html", page};
        args.insert(args.end(), range.begin(), range.end());
        args.push_back(WORKED);
        CliResult r = mqdump(args);
        ASSERT_EQ(0, r.status) << r.err;
        Json data = page_data(text_of(read_file(page)));
        EXPECT_EQ("peaks", data["form"]);
        EXPECT_EQ(range.empty() ? 0 : 1, data["first"]);
        std::vector<std::string> csv_args = {"--csv"};
        csv_args.insert(csv_args.end(), range.begin(), range.end());
        csv_args.push_back(WORKED);
        std::istringstream csv(mqdump(csv_args).out);
        std::string line;
        std::getline(csv, line);
        auto counts = numbers_of<uint16_t>(data["counts"]);
        auto amp = numbers_of<float>(data["amp"]), freq = numbers_of<float>(data["freq"]);
        auto phase = numbers_of<float>(data["phase"]);
        auto link = numbers_of<int16_t>(data["link"]);
        auto track = numbers_of<int32_t>(data["track"]);
        ASSERT_EQ(amp.size(), freq.size());
        ASSERT_EQ(amp.size(), phase.size());
        ASSERT_EQ(amp.size(), link.size());
        ASSERT_EQ(amp.size(), track.size());
        size_t peak = 0;
        long records = 0;
        for (; std::getline(csv, line); peak++) {
            long frame, position, plink, ptrack;
            float pamp, pfreq, pphase;
            ASSERT_EQ(7, std::sscanf(line.c_str(), "%ld,%ld,%g,%g,%g,%ld,%ld", &frame, &position, &pamp, &pfreq, &pphase,
                                     &plink, &ptrack))
                << line;
            records = frame - data["first"].get<long>() + 1;
            ASSERT_LT(peak, amp.size());
            EXPECT_EQ(pamp, amp[peak]) << line;
            EXPECT_EQ(pfreq, freq[peak]) << line;
            EXPECT_NEAR(pphase, phase[peak], 1e-6) << line;
            EXPECT_EQ(plink, link[peak]) << line;
            EXPECT_EQ(ptrack, track[peak]) << line;
        }
        EXPECT_EQ(amp.size(), peak);
        EXPECT_EQ(static_cast<size_t>(records), counts.size());
        EXPECT_EQ(records, data["records"]);
        EXPECT_EQ(static_cast<long>(peak), data["peaks"]);
    }
}

// Every peak up to 250,000 links, 400,000 peaks and 1,000,000 records; the
// pyramid beyond any of them.
TEST(MqdumpHtmlPage, EveryPeakUpToTheBoundThenThePyramid)
{
    TempDir dir;
    std::string page = dir / "p.html";
    std::vector<MqRecordRows> links_bound = grid(501, 500, true);   // 500 x 500 links
    std::vector<MqRecordRows> links_over = links_bound;
    links_over.back()[0].link = 1;
    links_over.push_back({{0.0f, 100.0f, 0.0f, 0}});
    struct Case {
        const char *what;
        std::vector<MqRecordRows> records;
        const char *form;
        long links;
    } cases[] = {
        {"250,000 links", links_bound, "peaks", 250000},
        {"250,001 links", links_over, "pyramid", 250001},
        {"400,000 peaks", grid(100, 4000, false), "peaks", 0},
        {"400,100 peaks", grid(100, 4001, false), "pyramid", 0},
        {"1,000,000 records", grid(1000000, 0, false), "peaks", 0},
        {"1,000,001 records", grid(1000001, 0, false), "pyramid", 0},
    };
    for (const Case &c : cases) {
        std::string mq = dir.file("in.mq", mq_bytes(head_of(static_cast<long>(c.records.size())), c.records));
        CliResult r = mqdump({"--html", page, mq});
        ASSERT_EQ(0, r.status) << c.what << ": " << r.err;
        Json data = page_data(text_of(read_file(page)));
        EXPECT_EQ(c.form, data["form"]) << c.what;
        EXPECT_EQ(c.links, data["links"]) << c.what;
    }
}

// The pyramid of a file just over the bound: 502 records, so one level of
// one record per column. A track is one step per column, from its point in
// the column before to its point in this one; the first column ends no
// step; a track below -60 dB is left out; steps carry the tracks of --csv
// and their frequencies in units of the highest over 65535.
TEST(MqdumpHtmlPage, PyramidStepsPerColumn)
{
    TempDir dir;
    std::vector<MqRecordRows> records = grid(501, 500, true);
    records.back()[0].link = 1;
    records.push_back({{0.0f, 100.0f, 0.0f, 0}});
    for (MqRecordRows &record : records)
        if (record.size() == 500)
            record[499].amp = 0.00025f;   // -66 dB against maxamp 0.5
    std::string mq = dir.file("in.mq", mq_bytes(head_of(502), records));
    std::string page = dir / "p.html";
    CliResult r = mqdump({"--html", page, mq});
    ASSERT_EQ(0, r.status) << r.err;
    Json data = page_data(text_of(read_file(page)));
    ASSERT_EQ("pyramid", data["form"]);
    ASSERT_EQ(1u, data["levels"].size());
    const Json &level = data["levels"][0];
    EXPECT_EQ(1, level["recordsPerColumn"]);
    auto counts = numbers_of<uint32_t>(level["counts"]);
    auto freq = numbers_of<uint16_t>(level["freq"]);
    auto track = numbers_of<int32_t>(level["track"]);
    auto info = numbers_of<uint8_t>(level["info"]);
    ASSERT_EQ(502u, counts.size());
    EXPECT_EQ(0u, counts[0]);
    for (size_t c = 1; c <= 500; c++)
        ASSERT_EQ(499u, counts[c]) << c;
    EXPECT_EQ(1u, counts[501]);
    ASSERT_EQ(500u * 499 + 1, track.size());
    ASSERT_EQ(2 * track.size(), freq.size());   // from and to
    ASSERT_EQ(2 * track.size(), info.size());   // amplitude and join
    double scale = data["freqScale"].get<double>();
    EXPECT_NEAR(5090.0 / 65535, scale, 1e-9);
    for (size_t s = 0; s < 499; s++) {   // column 1: the tracks of record 0, 1 to 499
        EXPECT_EQ(static_cast<int32_t>(s + 1), track[s]);
        uint16_t f = static_cast<uint16_t>(std::lround((100.0 + 10.0 * static_cast<double>(s)) / scale));
        EXPECT_EQ(f, freq[2 * s]);
        EXPECT_EQ(f, freq[2 * s + 1]);
        EXPECT_EQ(0, info[2 * s + 1]);     // from the column before
        EXPECT_EQ(240, info[2 * s]);       // 0.5 against maxamp 0.5: 0 dB, 60 dB above the floor
    }
    EXPECT_EQ(1, track.back());            // the one link into record 501
    // Per column of the coarsest level, its peaks and the links of its
    // records, from which the page names a range it could hold whole.
    auto peaks = numbers_of<uint32_t>(data["columnPeaks"]);
    auto links = numbers_of<uint32_t>(data["columnLinks"]);
    ASSERT_EQ(502u, peaks.size());
    ASSERT_EQ(502u, links.size());
    for (size_t c = 0; c < 502; c++) {
        ASSERT_EQ(c < 501 ? 500u : 1u, peaks[c]) << c;
        ASSERT_EQ(c < 500 ? 500u : c == 500 ? 1u : 0u, links[c]) << c;
    }
    EXPECT_EQ(250000, data["wholeLinks"]);
    EXPECT_EQ(400000, data["wholePeaks"]);
    EXPECT_EQ(1000000, data["wholeRecords"]);
}

// A pyramid of two levels: 2048 records of 123 tracks (just over 250,000
// links) give a coarsest level of 1024 columns of two records, then one of
// one record. A step merges the links that end in its column (the first
// one those of the first column too), at the loudest of them: the tracks'
// amplitudes run 0.5, 0.5, 0.005, 0.005 over every four records, so the
// links are 0 dB, -5.9 dB, -40 dB, -5.9 dB, and the steps of the coarser
// level alternate between 0 and -5.9 dB.
TEST(MqdumpHtmlPage, PyramidStepsAtTheLoudestLink)
{
    TempDir dir;
    const long records = 2048, width = 123;
    std::vector<MqRecordRows> rows = grid(records, width, true);
    for (long k = 0; k < records; k++)
        for (MqPeakRow &p : rows[static_cast<size_t>(k)])
            p.amp = k % 4 < 2 ? 0.5f : 0.005f;
    std::string mq = dir.file("in.mq", mq_bytes(head_of(records), rows));
    std::string page = dir / "p.html";
    CliResult r = mqdump({"--html", page, mq});
    ASSERT_EQ(0, r.status) << r.err;
    Json data = page_data(text_of(read_file(page)));
    ASSERT_EQ("pyramid", data["form"]);
    ASSERT_EQ(2u, data["levels"].size());
    const int loud = 240, middle = 216, quiet = 80;   // quarter dB above -60 dB
    for (long per : {2, 1}) {
        const Json &level = data["levels"][per == 2 ? 0 : 1];
        EXPECT_EQ(per, level["recordsPerColumn"]);
        auto counts = numbers_of<uint32_t>(level["counts"]);
        auto info = numbers_of<uint8_t>(level["info"]);
        ASSERT_EQ(static_cast<size_t>(records / per), counts.size());
        size_t step = 0;
        for (size_t c = 0; c < counts.size(); c++) {
            ASSERT_EQ(c == 0 ? 0u : static_cast<uint32_t>(width), counts[c]) << per << " column " << c;
            for (uint32_t t = 0; t < counts[c]; t++, step++) {
                ASSERT_LT(2 * step, info.size());
                // The links k that end in column c: (k + 1) / per is c.
                int expected = 0;
                long from = c == 1 ? 0 : per * static_cast<long>(c) - 1;
                for (long k = from; k <= per * static_cast<long>(c) + per - 2; k++) {
                    int code = k % 4 == 0 ? loud : k % 4 == 2 ? quiet : middle;
                    expected = std::max(expected, code);
                }
                ASSERT_EQ(expected, info[2 * step]) << per << " column " << c;
            }
        }
        EXPECT_EQ(2 * step, info.size());
    }
    // The coarsest columns' counts are of their two records each; the last
    // record links nowhere.
    auto peaks = numbers_of<uint32_t>(data["columnPeaks"]);
    auto links = numbers_of<uint32_t>(data["columnLinks"]);
    ASSERT_EQ(1024u, peaks.size());
    ASSERT_EQ(1024u, links.size());
    for (size_t c = 0; c < 1024; c++) {
        ASSERT_EQ(2u * width, peaks[c]) << c;
        ASSERT_EQ(c < 1023 ? 2u * width : 1u * width, links[c]) << c;
    }
    // Nor do the links out of the last record of a range count.
    r = mqdump({"--html", page, "--frames", "0:2046", mq});
    ASSERT_EQ(0, r.status) << r.err;
    data = page_data(text_of(read_file(page)));
    ASSERT_EQ("pyramid", data["form"]);
    peaks = numbers_of<uint32_t>(data["columnPeaks"]);
    links = numbers_of<uint32_t>(data["columnLinks"]);
    ASSERT_EQ(1024u, links.size());
    EXPECT_EQ(1u * width, peaks[1023]);
    EXPECT_EQ(0u, links[1023]);
    EXPECT_EQ(2u * width, links[1022]);
}

// A pyramid page of the file's records from the first keeps seeds for
// reading them from the file: every 256th record's byte offset, the tracks
// numbered through it and its peaks' tracks, as --csv numbers them, with
// the header's bytes to know the file by. A range from a later record has
// none.
TEST(MqdumpHtmlPage, PyramidSeedsForReadingTheFile)
{
    TempDir dir;
    std::vector<MqRecordRows> records = grid(1300, 300, true);
    for (long k = 0; k < 1300; k++)
        for (long i = 0; i < 300; i++)
            if ((k + i) % 50 == 0)
                records[static_cast<size_t>(k)][static_cast<size_t>(i)].link = 0;
    Bytes file = mq_bytes(head_of(1300), records);
    std::string mq = dir.file("in.mq", file);
    std::string page = dir / "p.html";
    CliResult r = mqdump({"--html", page, mq});
    ASSERT_EQ(0, r.status) << r.err;
    Json data = page_data(text_of(read_file(page)));
    ASSERT_EQ("pyramid", data["form"]);
    const Json &seeds = data["seeds"];
    EXPECT_EQ(256, seeds["every"]);
    auto header = numbers_of<uint8_t>(data["header"]);
    const long header_length = static_cast<long>(header.size());
    EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
    EXPECT_EQ(static_cast<double>(file.size()), seeds["fileBytes"].get<double>());
    CliResult csv = mqdump({"--csv", mq});
    std::vector<std::vector<long>> track_of(1300);   // per record, its peaks' tracks
    std::vector<long> numbered(1300, 0);             // tracks numbered through each record
    std::istringstream lines(csv.out);
    std::string line;
    std::getline(lines, line);
    long most = 0;
    while (std::getline(lines, line)) {
        std::vector<long> f;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');)
            f.push_back(std::atol(cell.c_str()));
        track_of[static_cast<size_t>(f[0])].push_back(f[6]);
        most = std::max(most, f[6]);
        numbered[static_cast<size_t>(f[0])] = most;
    }
    auto counts = numbers_of<uint32_t>(seeds["counts"]);
    auto tracks = numbers_of<int32_t>(seeds["tracks"]);
    ASSERT_EQ(6u, seeds["offsets"].size());
    ASSERT_EQ(12u, counts.size());
    ASSERT_EQ(6u * 300, tracks.size());
    for (size_t s = 0; s < 6; s++) {
        size_t k = s * 256;
        EXPECT_EQ(static_cast<double>(header_length + static_cast<long>(k) * (2 + 14 * 300)), seeds["offsets"][s].get<double>()) << s;
        EXPECT_EQ(numbered[k], counts[2 * s]) << s;
        EXPECT_EQ(300u, counts[2 * s + 1]) << s;
        for (size_t i = 0; i < 300; i++)
            ASSERT_EQ(track_of[k][i], tracks[s * 300 + i]) << s << " " << i;
    }
    r = mqdump({"--html", page, "--frames", "10:1299", mq});
    ASSERT_EQ(0, r.status) << r.err;
    data = page_data(text_of(read_file(page)));
    EXPECT_EQ("pyramid", data["form"]);
    EXPECT_FALSE(data.contains("seeds"));
}

// --sound: the spectrogram beneath, a column per record (1 s here) and
// 256 rows up to the top of the view (the highest track's 190 Hz, and 5 %):
// loud at the sine's 150 Hz, quiet far from it, silent after the sound's
// 0.5 s. A sound that cannot be read is named and no page is written.
TEST(MqdumpHtmlPage, SoundUnderlay)
{
    TempDir dir;
    std::string mq = dir.file("in.mq", mq_bytes(head_of(101), grid(101, 10, true)));
    std::string wav = dir.file("sine.wav", sine_wav(16000, 8000, 150, 0.5));
    std::string page = dir / "p.html";
    CliResult r = mqdump({"--html", page, "--sound", wav, mq});
    ASSERT_EQ(0, r.status) << r.err;
    Json data = page_data(text_of(read_file(page)));
    const Json &underlay = data["underlay"];
    EXPECT_EQ(16000, underlay["rate"]);
    EXPECT_EQ(8000, underlay["frames"]);
    EXPECT_NEAR(199.5, underlay["top"].get<double>(), 1e-3);
    ASSERT_EQ(1u, underlay["levels"].size());
    EXPECT_EQ(1, underlay["levels"][0]["recordsPerColumn"]);
    auto cells = numbers_of<uint8_t>(underlay["levels"][0]["cells"]);
    ASSERT_EQ(101u * 256, cells.size());
    auto cell = [&cells](size_t column, double freq) { return cells[column * 256 + static_cast<size_t>(freq / 199.5 * 256)]; };
    for (size_t c : {10, 25, 40}) {
        EXPECT_GE(cell(c, 150), 225) << c;   // -6 dB re full scale: 238
        EXPECT_LT(cell(c, 60), 120) << c;
    }
    for (size_t r2 = 0; r2 < 256; r2++)
        ASSERT_EQ(0, cells[90 * 256 + r2]) << r2;
    // The sound itself, every sample as the WAV holds it, over the records
    // shown (1.01 s) clipped to the sound's 0.5 s.
    const Json &source = data["source"];
    ASSERT_EQ(true, source["held"]);
    EXPECT_EQ(16000, source["rate"]);
    EXPECT_EQ(1, source["step"]);
    EXPECT_EQ(0, source["start"]);
    EXPECT_NEAR(0.5, source["seconds"].get<double>(), 1e-9);
    auto samples = numbers_of<int16_t>(source["samples"]);
    ASSERT_EQ(8000u, samples.size());
    for (size_t n = 0; n < samples.size(); n++)
        ASSERT_EQ(std::lround(32767 * 0.5 * std::sin(2 * M_PI * 150 * static_cast<double>(n) / 16000)), samples[n]) << n;

    fs::remove(page);
    struct Case {
        std::string sound, why;
    } cases[] = {
        {dir / "none.wav", "No such file or directory"},
        {mq, "not a WAV file"},
    };
    Bytes sound = read_file(wav);
    r = mqdump({"--html", wav, "--sound", wav, mq});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("mqdump: " + wav + ": will not write the page over the sound\n", r.err);
    EXPECT_EQ(sound, read_file(wav));
    for (const Case &c : cases) {
        r = mqdump({"--html", page, "--sound", c.sound, mq});
        EXPECT_EQ(2, r.status);
        EXPECT_EQ("mqdump: " + c.sound + ": cannot make the underlay: " + c.why + "\n", r.err);
        EXPECT_FALSE(fs::exists(page));
    }
}

// Files of every shape stay within 16 MB: the widest records linked
// throughout (the coarsest level reaches the size limit and says where),
// and two million empty records (the finest levels left out).
TEST(MqdumpHtmlPage, AnyFileStaysWithin16MB)
{
    TempDir dir;
    std::string page = dir / "p.html";
    std::string wide = dir.file("wide.mq", mq_bytes(head_of(200), grid(200, 7168, true)));
    CliResult r = mqdump({"--html", page, wide});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_LE(fs::file_size(page), 16u * 1024 * 1024);
    Json data = page_data(text_of(read_file(page)));
    EXPECT_EQ("pyramid", data["form"]);
    EXPECT_GT(data["clippedAt"].get<long>(), 0);
    EXPECT_LT(data["clippedAt"].get<long>(), 199);
    // With an underlay, which takes its share of the bound.
    std::string wav = dir.file("sine.wav", sine_wav(44100, 44100, 440, 0.5));
    r = mqdump({"--html", page, "--sound", wav, wide});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_LE(fs::file_size(page), 16u * 1024 * 1024);

    std::string empty = dir.file("empty.mq", mq_bytes(head_of(2000000), grid(2000000, 0, false)));
    r = mqdump({"--html", page, empty});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_LE(fs::file_size(page), 16u * 1024 * 1024);
    data = page_data(text_of(read_file(page)));
    EXPECT_EQ("pyramid", data["form"]);
    EXPECT_GT(data["droppedLevels"].get<long>(), 0);
    EXPECT_EQ(-1, data["clippedAt"]);
    r = mqdump({"--html", page, "--sound", wav, empty});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_LE(fs::file_size(page), 16u * 1024 * 1024);
}

// The sound itself shares the bound: at every second sample (low-passed)
// where every sample would not fit, left out where no rate of 8000 Hz or
// more would, the page within 16 MB either way.
TEST(MqdumpHtmlPage, SoundItselfWithinTheBound)
{
    TempDir dir;
    std::string page = dir / "p.html";
    std::string mq = dir.file("long.mq", mq_bytes(head_of(80001), grid(80001, 1, true)));
    std::string halved = dir.file("halved.wav", sine_wav(16000, 8000000, 150, 0.5));
    CliResult r = mqdump({"--html", page, "--sound", halved, mq});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_LE(fs::file_size(page), 16u * 1024 * 1024);
    Json data = page_data(text_of(read_file(page)));
    const Json &source = data["source"];
    ASSERT_EQ(true, source["held"]);
    EXPECT_EQ(8000, source["rate"]);
    EXPECT_EQ(2, source["step"]);
    auto samples = numbers_of<int16_t>(source["samples"]);
    ASSERT_EQ(4000000u, samples.size());
    for (size_t m : {100u, 12345u, 3999900u})   // the 150 Hz sine passes the low-pass
        EXPECT_NEAR(16383.5 * std::sin(2 * M_PI * 150 * static_cast<double>(2 * m) / 16000), samples[m], 40) << m;
    fs::remove(halved);
    // A tone above the lower rate's half is filtered out, not folded down.
    std::string high = dir.file("high.wav", sine_wav(16000, 8000000, 5000, 0.5));
    r = mqdump({"--html", page, "--sound", high, mq});
    ASSERT_EQ(0, r.status) << r.err;
    data = page_data(text_of(read_file(page)));
    ASSERT_EQ(2, data["source"]["step"]);
    samples = numbers_of<int16_t>(data["source"]["samples"]);
    int16_t loudest = 0;
    for (size_t m = 1000; m < 3999000; m += 997)
        loudest = std::max<int16_t>(loudest, static_cast<int16_t>(std::abs(samples[m])));
    EXPECT_LT(loudest, 40);
    fs::remove(high);

    std::string low = dir.file("low.wav", sine_wav(8000, 5600000, 150, 0.5));
    r = mqdump({"--html", page, "--sound", low, mq});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_LE(fs::file_size(page), 16u * 1024 * 1024);
    data = page_data(text_of(read_file(page)));
    EXPECT_EQ(false, data["source"]["held"]);
    EXPECT_FALSE(data["source"].contains("samples"));
    EXPECT_EQ(11200000, data["source"]["wanted"]);
    EXPECT_LT(data["source"]["room"].get<double>(), 11200000);
    EXPECT_GT(data["source"]["room"].get<double>(), 8000000);
    EXPECT_NEAR(700, data["source"]["seconds"].get<double>(), 1e-9);
}

TEST(MqdumpHtmlOutput, NeverOverTheInputAndOnlyWhole)
{
    TempDir dir;
    std::string mq = dir / "in.mq";
    fs::copy_file(WORKED, mq);
    Bytes before = read_file(mq);
    std::string link = dir / "link.html";
    fs::create_symlink(mq, link);
    for (const std::string &target : {mq, link}) {
        CliResult r = mqdump({"--html", target, mq});
        EXPECT_EQ(2, r.status) << target;
        EXPECT_EQ("mqdump: " + target + ": will not write the page over the MQ file\n", r.err) << target;
    }
    EXPECT_EQ(before, read_file(mq));

    CliResult r = mqdump({"--html", dir / "missing/p.html", mq});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("mqdump: " + dir.path + "/missing/p.html: cannot create the page: No such file or directory\n", r.err);

    if (fs::exists("/dev/full")) {
        r = mqdump({"--html", "/dev/full", mq});
        EXPECT_EQ(2, r.status);
        EXPECT_EQ("mqdump: /dev/full: write error: No space left on device\n", r.err);
    }

    // An older page is replaced whole, and no temporary file stays beside it.
    std::string page = dir.file("p.html", Bytes{'o', 'l', 'd'});
    r = mqdump({"--html", page, mq});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(0u, text_of(read_file(page)).rfind("<!DOCTYPE html>", 0));
    EXPECT_EQ((std::vector<std::string>{"in.mq", "link.html", "p.html"}), names_in_dir(dir.path));
}

// A file whose records stop short: no page, and the message gives the
// range that reads whole. Its page holds those records, and its panel says
// where the file's records stop.
TEST(MqdumpHtmlOutput, RecordsThatStopShort)
{
    TempDir dir;
    Bytes bytes = read_file(WORKED);
    bytes.resize(bytes.size() - 5);
    std::string mq = dir.file("cut.mq", bytes);
    std::string page = dir / "p.html";
    CliResult r = mqdump({"--html", page, mq});
    EXPECT_EQ(2, r.status);
    const std::string where = "record 4: incomplete, framelen 3 needs 42 bytes of peaks, the file holds 37";
    EXPECT_EQ("mqdump: " + mq + ": " + where + "\nmqdump: " + page +
                  ": not written: 4 records read whole, and --frames 0:3 draws them\n",
              r.err);
    EXPECT_FALSE(fs::exists(page));

    r = mqdump({"--html", page, "--frames", "0:3", mq});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    std::string doc = text_of(read_file(page));
    Json summary = Json::parse(script_text(doc, "mq-summary"));
    EXPECT_EQ(where, summary["records_end"]);
    EXPECT_EQ(4, summary["stats"]["records"]);
    EXPECT_EQ(4, page_data(doc)["records"]);
    EXPECT_EQ((std::vector<std::string>{"cut.mq", "p.html"}), dir.names());
}

}  // namespace

// sdiftracks' short way for an input the output holds unchanged: the input
// copied whole after a survey of its frames alone. Each input runs both
// ways in-process, the short way allowed and the long way forced, and the
// two must agree in every byte they write and every word they say; the
// short way must be taken where the output is the input and nowhere else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "sdiftracks/input_copy.h"
#include "sdiftracks/run.h"
#include "support/cli_runner.h"
#include "support/fixture_builder.h"
#include "support/in_process.h"
#include "support/split_mix.h"
#include "support/temp_dir.h"
#include "support/track_fixtures.h"

namespace fs = std::filesystem;

namespace
{

// One run in-process on dir/in.sdif, writing dir/out.sdif.
struct ChoiceRun {
    int status = 0;
    std::string out, err;
    bool output_left = false;
    Bytes output;
    bool copied = false;
};

ChoiceRun run_choosing(const TempDir &dir, std::vector<std::string> options, bool copy_allowed)
{
    options.insert(options.end(), {dir / "in.sdif", dir / "out.sdif"});
    std::vector<char *> argv;
    std::string program = "sdiftracks";
    argv.push_back(&program[0]);
    for (std::string &a : options)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    FILE *out = std::tmpfile(), *err = std::tmpfile();
    TracksCopyChoice choice;
    choice.copy_allowed = copy_allowed;
    ChoiceRun r;
    r.status = run_sdiftracks_choosing(static_cast<int>(argv.size() - 1), argv.data(), out, err, &choice);
    r.copied = choice.copied;
    r.out = stream_text(out);
    r.err = stream_text(err);
    std::fclose(out);
    std::fclose(err);
    r.output_left = fs::exists(dir / "out.sdif");
    if (r.output_left)
        r.output = read_file(dir / "out.sdif");
    fs::remove(dir / "out.sdif");
    EXPECT_EQ(std::vector<std::string>{"in.sdif"}, names_in_dir(dir.path));
    return r;
}

// Runs input under options both ways; the run of the short way allowed.
// Either way the same is said and written, the long way never copies, and
// a copy is taken only where the long way writes the input's bytes.
ChoiceRun expect_both_ways_alike(const Bytes &input, const std::vector<std::string> &options)
{
    TempDir dir;
    write_file(dir / "in.sdif", input);
    const ChoiceRun fast = run_choosing(dir, options, true), slow = run_choosing(dir, options, false);
    EXPECT_FALSE(slow.copied);
    EXPECT_EQ(slow.status, fast.status);
    EXPECT_EQ(slow.out, fast.out);
    EXPECT_EQ(slow.err, fast.err);
    EXPECT_EQ(slow.output_left, fast.output_left);
    EXPECT_TRUE(slow.output == fast.output);
    if (fast.copied) {
        EXPECT_TRUE(fast.output == input);
        EXPECT_EQ(0, fast.status);
    }
    if (slow.output != input) {
        EXPECT_FALSE(fast.copied);
    }
    return fast;
}

const double NOT_A_NUMBER = std::numeric_limits<double>::quiet_NaN();

// Four rows rising in frequency, a little higher each frame.
std::vector<Row> rising_rows(int k)
{
    std::vector<Row> rows;
    for (int i = 0; i < 4; i++)
        rows.push_back({static_cast<float>(200 + 100 * i + k), 0.1f + 0.01f * static_cast<float>(i),
                        0.1f * static_cast<float>(k)});
    return rows;
}

// A matrix of values row by row, columns a row, as float32 (data type 4)
// or float64 (8), padded to 8 bytes.
void add_values(SdifBuilder &b, const char *signature, int32_t data_type, int32_t columns,
                const std::vector<double> &values)
{
    b.bytes.insert(b.bytes.end(), signature, signature + 4);
    put_be32(b.bytes, data_type);
    put_be32(b.bytes, static_cast<int32_t>(values.size()) / columns);
    put_be32(b.bytes, columns);
    for (double v : values) {
        if (data_type == 8)
            put_be_double(b.bytes, v);
        else
            put_be_float(b.bytes, static_cast<float>(v));
    }
    while (b.bytes.size() % 8 != 0)
        b.bytes.push_back(0);
}

const int FRAMES = 12;

typedef std::function<void(SdifBuilder &, int)> FrameMaker;

// The clean frame k: at k x 10 ms, of rising rows.
void clean_frame(SdifBuilder &b, int k)
{
    add_frame(b, 0.01 * k, rising_rows(k));
}

// Frames k = 1 to frames, each made by make.
Bytes made_file(const FrameMaker &make, int frames = FRAMES, SdifBuilder b = sdif_file())
{
    for (int k = 1; k <= frames; k++)
        make(b, k);
    return sdif_bytes(b);
}

// Clean frames but frame `at`, made by make.
Bytes file_but(int at, const FrameMaker &make)
{
    return made_file([at, make](SdifBuilder &b, int k) {
        if (k == at)
            make(b, k);
        else
            clean_frame(b, k);
    });
}

// Clean frames with rows changed in frame at.
Bytes rows_changed(int at, const std::function<void(std::vector<Row> *)> &change)
{
    return file_but(at, [change](SdifBuilder &b, int k) {
        std::vector<Row> rows = rising_rows(k);
        change(&rows);
        add_frame(b, 0.01 * k, rows);
    });
}

struct CopyCase {
    const char *name;
    Bytes input;
    std::vector<std::string> options;
    bool copied;
    int status = 0;   // 2 where the input is refused either way
};

}   // namespace

// Each condition of the copy has an input of its own that breaks it alone.
TEST(Copy, TakenExactlyWhereTheOutputIsTheInput)
{
    const Bytes clean = made_file(clean_frame);
    const Bytes stream3 = made_file([](SdifBuilder &b, int k) { add_frame(b, 0.01 * k, rising_rows(k), 3); });
    // Two partials crossing in frequency, each frame's rows rising.
    std::vector<TrackFixtureFrame> crossing;
    for (int k = 1; k <= FRAMES; k++) {
        const double a = 300 + 20 * k, b = 510 - 20 * k;
        crossing.push_back({0.01 * k, a < b ? std::vector<TrackFixtureRow>{{1, a, 0.2, 0}, {2, b, 0.1, 0}}
                                            : std::vector<TrackFixtureRow>{{2, b, 0.1, 0}, {1, a, 0.2, 0}}});
    }
    std::vector<double> float64_values;
    Bytes cut = clean;
    cut.resize(cut.size() - 5);
    Bytes trailing = clean;
    trailing.insert(trailing.end(), 4, 0);
    const std::vector<CopyCase> cases = {
        {"clean", clean, {}, true},
        {"one clean frame", made_file(clean_frame, 1), {}, true},
        {"stream 3", stream3, {}, true},
        {"stream 3 asked for", stream3, {"--stream", "3"}, true},
        {"partials crossing, rows rising", clean_trc_file(crossing), {}, true},
        {"a frame of no rows", file_but(5, [](SdifBuilder &b, int k) { add_frame(b, 0.01 * k, {}); }), {}, true},
        {"--min-freq dropping nothing", clean, {"--min-freq", "1"}, false},
        {"--min-amp dropping nothing", clean, {"--min-amp", "-200"}, false},
        {"--hop", clean, {"--hop", "0.01"}, false},
        {"--stream of none", clean, {"--stream", "4"}, false, 2},
        {"rows falling in the last frame",
         rows_changed(FRAMES, [](std::vector<Row> *r) { std::swap((*r)[1], (*r)[2]); }), {}, false},
        {"equal frequencies in the last frame", rows_changed(FRAMES, [](std::vector<Row> *r) { (*r)[2].freq = (*r)[1].freq; }),
         {}, false},
        {"a frequency of 0 in the first frame", rows_changed(1, [](std::vector<Row> *r) { (*r)[0].freq = 0; }), {},
         false},
        {"an infinite frequency", rows_changed(7, [](std::vector<Row> *r) { (*r)[3].freq = INFINITY; }), {}, false},
        {"a NaN amplitude", rows_changed(6, [](std::vector<Row> *r) { (*r)[1].amp = NAN; }), {}, false},
        {"a NaN phase in the last frame", rows_changed(FRAMES, [](std::vector<Row> *r) { (*r)[0].phase = NAN; }),
         {}, false},
        {"a NaN index", file_but(4, [](SdifBuilder &b, int k) {
             begin_frame(b, 0.01 * k);
             add_values(b, "1TRC", 4, 4, {NOT_A_NUMBER, 300, 0.1, 0, 2, 400, 0.1, 0});
         }), {}, false},
        {"float64 rows", made_file([](SdifBuilder &b, int k) {
             begin_frame(b, 0.01 * k);
             add_values(b, "1TRC", 8, 4, {1, 300.0 + k, 0.1, 0, 2, 400.0 + k, 0.1, 0});
         }), {}, false},
        {"five columns", made_file([](SdifBuilder &b, int k) {
             begin_frame(b, 0.01 * k);
             add_values(b, "1TRC", 4, 5, {1, 300.0 + k, 0.1, 0, 0, 2, 400.0 + k, 0.1, 0, 0});
         }), {}, false},
        {"two 1TRC matrices in a frame", file_but(3, [](SdifBuilder &b, int k) {
             begin_frame(b, 0.01 * k, 0, 2);
             add_matrix(b, {{250, 0.1f, 0}});
             add_matrix(b, {{350, 0.1f, 0}});
         }), {}, false},
        {"another matrix beside the 1TRC one", file_but(3, [](SdifBuilder &b, int k) {
             begin_frame(b, 0.01 * k, 0, 2);
             add_matrix(b, rising_rows(k));
             add_matrix(b, {{350, 0.1f, 0}}, 4, "XNOT");
         }), {}, false},
        {"a track matrix of another signature", file_but(3, [](SdifBuilder &b, int k) {
             begin_frame(b, 0.01 * k);
             add_matrix(b, rising_rows(k), 4, "XTRC");
         }), {}, false},
        {"a 1TRC frame of no matrix", file_but(7, [](SdifBuilder &b, int k) { begin_frame(b, 0.01 * k, 0, 0); }), {},
         false},
        {"1HRM frames", made_file([](SdifBuilder &b, int k) {
             begin_frame(b, 0.01 * k, 0, 1, "1HRM");
             add_matrix(b, rising_rows(k), 4, "1HRM");
         }), {}, false},
        {"a 1NVT frame first", file_but(1, [](SdifBuilder &b, int k) {
             begin_frame(b, 0.0, -1, 0, "1NVT");
             clean_frame(b, k);
         }), {}, false},
        {"a 1NVT frame last", file_but(FRAMES, [](SdifBuilder &b, int k) {
             clean_frame(b, k);
             begin_frame(b, 0.0, -1, 0, "1NVT");
         }), {}, false},
        {"a frame of another stream last", file_but(FRAMES, [](SdifBuilder &b, int k) {
             clean_frame(b, k);
             add_frame(b, 0.01 * k, rising_rows(k), 9);
         }), {}, false},
        {"a frame's size short of its matrix", file_but(4, [](SdifBuilder &b, int k) {
             begin_frame(b, 0.01 * k, 0, 1, "1TRC", 16 + 16 + 16 * 4 - 8);
             add_matrix(b, rising_rows(k));
         }), {}, false},
        {"frames from 0 s", made_file([](SdifBuilder &b, int k) { add_frame(b, 0.01 * (k - 1), rising_rows(k)); }),
         {}, false},
        {"a grid point missing", made_file([](SdifBuilder &b, int k) {
             if (k != 6)
                 clean_frame(b, k);
         }), {}, false},
        {"times on no grid",
         made_file([](SdifBuilder &b, int k) { add_frame(b, 0.01 * k + 0.003 * (k % 3), rising_rows(k)); }), {},
         false},
        {"a file header of 16 bytes", made_file(clean_frame, FRAMES, sdif_file(16)), {}, false},
        {"format version 4", made_file(clean_frame, FRAMES, sdif_file(8, 4)), {}, false},
        {"types version 2", made_file(clean_frame, FRAMES, sdif_file(8, 3, 2)), {}, false},
        {"cut short", cut, {}, false, 2},
        {"bytes after the last frame", trailing, {}, false, 2},
    };
    for (const CopyCase &c : cases) {
        SCOPED_TRACE(c.name);
        const ChoiceRun r = expect_both_ways_alike(c.input, c.options);
        EXPECT_EQ(c.copied, r.copied);
        EXPECT_EQ(c.status, r.status) << r.err;
    }
}

// The tests' own SDIF files, the field's and the golden ones among them.
TEST(Copy, EveryFixtureComesOutTheSameEitherWay)
{
    int files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(FIXTURE_DIR)) {
        if (entry.path().extension() != ".sdif")
            continue;
        files++;
        const Bytes input = read_file(entry.path().string());
        for (const std::vector<std::string> &options :
             {std::vector<std::string>{}, {"--min-freq", "300"}, {"--hop", "0.005"}}) {
            SCOPED_TRACE(entry.path().string() + (options.empty() ? "" : " " + options[0]));
            expect_both_ways_alike(input, options);
        }
    }
    EXPECT_LT(0, files);
}

// What a copy says is what the frames written one by one would have said;
// a write that fails leaves nothing.
TEST(Copy, CommandLineSaysWhatTheFramesWouldAndAFullDiskLeavesNothing)
{
    TempDir dir;
    const Bytes clean = made_file(clean_frame, 40);
    const std::string in = dir.file("in.sdif", clean), out = dir / "out.sdif";
    CliResult r = run_program(SDIFTRACKS_BIN, {in, out});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(in + ": 40 1TRC frames of stream 0 kept, rows sorted by frequency in 0 of them\n"
                   "passed over: nothing\n"
                   "dropped: nothing\n"
                   "wrote " + out + ": 40 1TRC frames, 160 rows\n",
              r.out);
    EXPECT_EQ("", r.err);
    EXPECT_TRUE(read_file(out) == clean);
    fs::remove(out);
    // A file-size limit of one block below the output's 4176 bytes.
    const std::string limited = "trap '' XFSZ; ulimit -f 1; exec \"$@\"";
    r = run_program("sh", {"-c", limited, "sh", SDIFTRACKS_BIN, in, out});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("sdiftracks: " + out + ": write error: File too large\n", r.err);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(std::vector<std::string>{"in.sdif"}, names_in_dir(dir.path));
}

// The copy itself, by the kernel and by blocks: the input copied from its
// start whatever its position, after what the output holds, over more than
// one block; an input shorter or longer than the length given, and a
// failed read or write, told apart.
TEST(InputCopy, CopiesTheLengthGivenAndTellsWhatStopsIt)
{
    TempDir dir;
    Random random = {5};
    Bytes data(3 * (1 << 20) + 13);
    for (unsigned char &byte : data)
        byte = static_cast<unsigned char>(below(&random, 256));
    const std::string in = dir.file("in", data), out = dir / "out";
    const int64_t size = static_cast<int64_t>(data.size());
    struct LengthCase {
        int64_t length;
        InputCopyResult result;
    };
    for (bool by_kernel : {true, false}) {
        for (const LengthCase &c : std::vector<LengthCase>{
                 {size, INPUT_COPIED}, {size + 1, INPUT_COPY_SHORTER}, {size - 1, INPUT_COPY_LONGER}, {0, INPUT_COPY_LONGER}}) {
            SCOPED_TRACE(std::to_string(c.length) + (by_kernel ? " by the kernel" : " by blocks"));
            const int in_fd = open(in.c_str(), O_RDONLY);
            const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            ASSERT_LE(0, in_fd);
            ASSERT_LE(0, out_fd);
            ASSERT_EQ(100, lseek(in_fd, 100, SEEK_SET));
            ASSERT_EQ(4, write(out_fd, "head", 4));
            EXPECT_EQ(c.result, copy_input_bytes(in_fd, out_fd, c.length, by_kernel));
            close(in_fd);
            close(out_fd);
            Bytes expected = {'h', 'e', 'a', 'd'};
            expected.insert(expected.end(), data.begin(), data.begin() + std::min(c.length, size));
            EXPECT_TRUE(read_file(out) == expected);
        }
        const int in_fd = open(in.c_str(), O_RDONLY), out_fd = open(out.c_str(), O_RDONLY);
        errno = 0;
        EXPECT_EQ(INPUT_COPY_WRITE_FAILED, copy_input_bytes(in_fd, out_fd, size, by_kernel));
        EXPECT_EQ(EBADF, errno);
        close(in_fd);
        close(out_fd);
        const int unreadable = open(in.c_str(), O_WRONLY), out2 = open(out.c_str(), O_WRONLY | O_TRUNC);
        errno = 0;
        EXPECT_EQ(INPUT_COPY_READ_FAILED, copy_input_bytes(unreadable, out2, size, by_kernel));
        EXPECT_EQ(EBADF, errno);
        close(unreadable);
        close(out2);
    }
}

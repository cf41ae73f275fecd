// Whole conversions compared byte for byte with MQ files and console output
// kept in tests/fixtures/golden/. The golden files were made by the first,
// plain implementation of the linking (every scan from the list's head, the
// phase wrapped one step at a time), so these tests hold every later one to
// the same output. Set TRACKWELD_WRITE_GOLDEN=1 to write the golden files
// afresh instead of comparing; only for an intended change of output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/fixture_builder.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string GOLDEN_DIR = FIXTURE_DIR "/golden";

bool writing_golden()
{
    const char *v = std::getenv("TRACKWELD_WRITE_GOLDEN");
    return v != nullptr && std::string(v) == "1";
}

// Standard output after the opening lines, which name the temporary paths.
std::string after_opening(const std::string &out)
{
    const std::string mark = "\nHEADFILE = ";
    size_t at = out.find(mark);
    if (at == std::string::npos)
        return out;
    size_t end = out.find('\n', at + mark.size());
    return end == std::string::npos ? "" : out.substr(end + 1);
}

// Converts sdif with the default head file and compares the MQ bytes and the
// console output with the golden files of name.
void expect_golden(const std::string &name, const Bytes &sdif, const std::vector<std::string> &flags = {})
{
    TempDir dir;
    write_file(dir / "in.sdif", sdif);
    write_file(dir / "in.head", head_bytes(default_head()));
    std::vector<std::string> args = flags;
    args.insert(args.end(), {dir / "in.sdif", dir / "in.head", dir / "out.mq"});
    CliResult r = run_trackweld(args);
    ASSERT_EQ(0, r.status) << name << ": " << r.err;
    Bytes mq = read_file(dir / "out.mq");
    std::string out = after_opening(r.out);

    std::string mq_path = GOLDEN_DIR + "/" + name + ".mq";
    std::string out_path = GOLDEN_DIR + "/" + name + ".out";
    if (writing_golden()) {
        fs::create_directories(GOLDEN_DIR);
        write_file(mq_path, mq);
        write_file(out_path, Bytes(out.begin(), out.end()));
        return;
    }
    ASSERT_TRUE(fs::exists(mq_path)) << mq_path;
    EXPECT_TRUE(read_file(mq_path) == mq) << name << ": the MQ bytes differ from " << mq_path;
    Bytes golden_out = read_file(out_path);
    EXPECT_EQ(std::string(golden_out.begin(), golden_out.end()), out) << name;
    EXPECT_EQ("", r.err) << name;
}

// Frames whose time tags repeat, step back, jump far ahead and start late,
// with equal frequencies in two matrices, an infinite frequency and empty
// frames.
Bytes odd_times()
{
    const float inf = std::numeric_limits<float>::infinity();
    SdifBuilder b = sdif_file();
    add_frame(b, 700.0, {{110, 0.5f, 0.25f}, {220, 0.25f, -1.0f}, {330, 0.125f, 3.0f}, {inf, 0.1f, 0.0f}});
    add_frame(b, 700.0, {{110, 0.5f, 0.5f}, {221, 0.25f, 1.0f}, {330, 0.125f, 2.0f}});
    add_frame(b, 699.99, {{111, 0.5f, 0.5f}, {222, 0.25f, 1.0f}});
    begin_frame(b, 700.02, 0, 2);
    add_matrix(b, {{130, 0.5f, 0.1f}, {222, 0.25f, 1.5f}, {440, 0.2f, -2.0f}});
    add_matrix(b, {{130, 0.5f, 0.2f}, {221, 0.25f, 1.0f}, {450, 0.2f, 2.5f}});
    add_frame(b, 700.03, {{120, 0.5f, 0.3f}, {221, 0.3f, 0.0f}, {445, 0.2f, 0.0f}});
    begin_frame(b, 700.04, 0, 0);
    add_frame(b, 1300.0, {{120, 0.5f, 0.3f}, {9000, 0.3f, 1.0f}, {15000, 0.2f, -1.0f}});
    add_frame(b, 1300.01, {{121, 0.5f, 0.3f}, {9050, 0.3f, 1.0f}, {15100, 0.2f, -1.0f}, {inf, 0.1f, 0.0f}});
    add_frame(b, 1300.02, {{122, 0.5f, 0.3f}, {9100, 0.3f, 1.0f}});
    return sdif_bytes(b);
}

} // namespace

TEST(Golden, HetroTone)
{
    Bytes sdif = read_file(FIXTURE_DIR "/hetro_tone.sdif");
    expect_golden("hetro_tone", sdif);
    expect_golden("hetro_tone_rescaled", sdif, {"-s"});
}

TEST(Golden, SyntheticSpectra)
{
    // Made by the benchmark's generator (bench/make_sdif), see README.
    for (const char *name : {"synth_harmonic", "synth_crossing", "synth_late"})
        expect_golden(name, read_file(std::string(FIXTURE_DIR "/") + name + ".sdif"));
}

TEST(Golden, OddTimeTags)
{
    expect_golden("odd_times", odd_times());
}

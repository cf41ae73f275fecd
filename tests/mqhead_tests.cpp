// mqhead at the command line: the head files it writes (from nothing, from
// a head file, from an MQ file), that the converter takes them, and every
// refusal: a message on standard error, exit status 2, nothing written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "mqhead/mqhead.h"
#include "support/cli_runner.h"
#include "support/fixture_builder.h"
#include "support/sample_inputs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string TRY_HELP = "Try 'mqhead --help' for more information.\n";

CliResult mqhead(const std::vector<std::string> &args)
{
    return run_program(MQHEAD_BIN, args);
}

// The bytes of a head file: the strings with their NULs, then the values
// given as big-endian 32-bit patterns.
Bytes head_of(const std::vector<std::string> &strings, const std::vector<uint32_t> &values)
{
    Bytes bytes;
    for (const std::string &s : strings) {
        put_text(bytes, s);
        bytes.push_back(0);
    }
    for (uint32_t v : values)
        put_be32(bytes, static_cast<int32_t>(v));
    return bytes;
}

std::set<std::string> names_in(const std::string &dir)
{
    std::vector<std::string> names = names_in_dir(dir);
    return std::set<std::string>(names.begin(), names.end());
}

} // namespace

TEST(Mqhead, EmptyHeadFileByDefault)
{
    TempDir d;
    CliResult r = mqhead({d / "new.head"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(head_of({"", "", "", "", "", "", "", "", "", ""}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
              read_file(d / "new.head"));
    struct stat st;
    ASSERT_EQ(0, stat((d / "new.head").c_str(), &st));
    EXPECT_NE(0u, st.st_mode & S_IRUSR);
    EXPECT_EQ(std::set<std::string>{"new.head"}, names_in(d.path));
}

TEST(Mqhead, StringsAndValue9)
{
    TempDir d;
    std::string longest(79, 'x');
    CliResult r = mqhead({"--string", "1=tone.wav", "--string=9=" + longest, "--value9", "0xCAFEBABE",
                          "--string", "1=voice.wav", "--string", "3=", d / "new.head"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(head_of({"voice.wav", "", "", "", "", "", "", "", longest, ""}, {0, 0, 0, 0, 0, 0, 0, 0, 0xCAFEBABE, 0}),
              read_file(d / "new.head"));
    CliResult short_hex = mqhead({"--value9=7", d / "seven.head"});
    EXPECT_EQ(0, short_hex.status) << short_hex.err;
    EXPECT_EQ(head_of({"", "", "", "", "", "", "", "", "", ""}, {0, 0, 0, 0, 0, 0, 0, 0, 7, 0}),
              read_file(d / "seven.head"));
}

// From a head file or an MQ file: its strings and value 9, every other value
// zero; an existing OUT is replaced whole.
TEST(Mqhead, FromHeadFileAndMqFile)
{
    TempDir d;
    HeadFile head = default_head();
    write_file(d / "in.head", head_bytes(head));
    write_file(d / "old.head", Bytes(500, 0xAA));
    CliResult r = mqhead({"--from", d / "in.head", "--string", "2=changed", d / "old.head"});
    EXPECT_EQ(0, r.status) << r.err;
    std::vector<std::string> strings = head.strings;
    strings[1] = "changed";
    EXPECT_EQ(head_of(strings, {0, 0, 0, 0, 0, 0, 0, 0, 0xCAFEBABE, 0}), read_file(d / "old.head"));

    // worked_example.mq was converted from default_head() with string 8
    // changed and the calendar text of 0 as string 10.
    CliResult from_mq = mqhead({"--from=" FIXTURE_DIR "/worked_example.mq", d / "mq.head"});
    EXPECT_EQ(0, from_mq.status) << from_mq.err;
    strings = head.strings;
    strings[7] = "say \"hi\"\t\\ \x01\xe9";
    strings[9] = "Thu Jan 01 00:00:00 1970\n";
    EXPECT_EQ(head_of(strings, {0, 0, 0, 0, 0, 0, 0, 0, 0xCAFEBABE, 0}), read_file(d / "mq.head"));
}

// A head file mqhead writes is one the converter reads: its strings reach
// the MQ file, string 10 replaced by the run's start time.
TEST(Mqhead, ConverterTakesTheHeadFile)
{
    TempDir d;
    ASSERT_EQ(0, mqhead({"--string", "1=tone.wav", "--value9", "7", d / "tone.head"}).status);
    CliResult r = run_trackweld({EXAMPLE_DIR "/tone.sdif", d / "tone.head", d / "tone.mq"});
    ASSERT_EQ(0, r.status) << r.err;
    Bytes mq = read_file(d / "tone.mq");
    Bytes strings = head_of({"tone.wav", "", "", "", "", "", "", "", "", "Thu Jan 01 00:00:00 1970\n"}, {});
    ASSERT_GT(mq.size(), strings.size() + 40);
    EXPECT_EQ(strings, Bytes(mq.begin(), mq.begin() + static_cast<long>(strings.size())));
    EXPECT_EQ(7, get_be32(mq, strings.size() + 32));
}

TEST(Mqhead, Refusals)
{
    TempDir d;
    write_file(d / "in.head", head_bytes(default_head()));
    write_file(d / "kept.head", head_bytes(default_head()));
    Bytes cut = head_bytes(default_head());
    cut.resize(cut.size() - 1);
    write_file(d / "cut.head", cut);
    Bytes sdif = {'S', 'D', 'I', 'F', 0, 0, 0, 8, 0, 0, 0, 3, 0, 0, 0, 1};
    write_file(d / "in.sdif", sdif);
    std::string out = d / "out.head";
    std::string too_long = "1=" + std::string(80, 'x');
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string err;   // the whole message
    };
    std::vector<Case> cases = {
        {"no file", {}, "mqhead: no head file to write given\n" + TRY_HELP},
        {"two files", {out, d / "other.head"}, "mqhead: only one head file to write may be given\n" + TRY_HELP},
        {"unknown option", {"--frobnicate", out}, "mqhead: unknown option --frobnicate\n" + TRY_HELP},
        {"string too long", {"--string", too_long, out}, "mqhead: string 1 is 80 bytes long; a head file holds at most 79\n"},
        {"string 0", {"--string", "0=x", out}, "mqhead: --string N=TEXT takes N from 1 to 9; got 0=x\n" + TRY_HELP},
        {"string 11", {"--string", "11=x", out}, "mqhead: --string N=TEXT takes N from 1 to 9; got 11=x\n" + TRY_HELP},
        {"string N not a number", {"--string", "a=x", out}, "mqhead: --string N=TEXT takes N from 1 to 9; got a=x\n" + TRY_HELP},
        {"string 10",
         {"--string", "10=x", out},
         "mqhead: string 10 cannot be set: every conversion replaces it with the run's start time\n" + TRY_HELP},
        {"string without =",
         {"--string", "tone.wav", out},
         "mqhead: option --string needs N=TEXT, for example --string 1=tone.wav; got tone.wav\n" + TRY_HELP},
        {"string without value", {out, "--string"}, "mqhead: option --string needs N=TEXT\n" + TRY_HELP},
        {"value9 not hex", {"--value9", "xyz", out}, "mqhead: --value9 takes 1 to 8 hexadecimal digits; got xyz\n" + TRY_HELP},
        {"value9 too wide",
         {"--value9", "123456789", out},
         "mqhead: --value9 takes 1 to 8 hexadecimal digits; got 123456789\n" + TRY_HELP},
        {"value9 bare 0x", {"--value9", "0x", out}, "mqhead: --value9 takes 1 to 8 hexadecimal digits; got 0x\n" + TRY_HELP},
        {"from without value", {out, "--from"}, "mqhead: option --from needs the name of a head file or MQ file\n" + TRY_HELP},
        {"from missing", {"--from", d / "none.head", out}, "mqhead: " + (d / "none.head") + ": No such file or directory\n"},
        {"from SDIF", {"--from", d / "in.sdif", out}, "mqhead: " + (d / "in.sdif") + ": this is an SDIF file, not an MQ file\n"},
        {"from cut", {"--from", d / "cut.head", out},
         "mqhead: " + (d / "cut.head") + ": not readable as an MQ file: header: the file ends inside the ten values\n"},
        {"from directory", {"--from", d.path, out},
         "mqhead: " + d.path + ": not readable as an MQ file: header: Is a directory\n"},
        {"OUT is the from file",
         {"--from", d / "kept.head", d.path + "/./kept.head"},
         "mqhead: " + d.path + "/./kept.head is the --from file; write the new head file under another name\n"},
        {"OUT in a missing directory",
         {d / "none/out.head"},
         "mqhead: " + (d / "none/out.head") + ": cannot create the head file: No such file or directory\n"},
        {"OUT a directory", {d.path}, "mqhead: " + d.path + ": cannot create the head file: Is a directory\n"},
    };
    Bytes kept = read_file(d / "kept.head");
    std::set<std::string> before = names_in(d.path);
    for (const Case &c : cases) {
        CliResult r = mqhead(c.args);
        EXPECT_EQ(2, r.status) << c.name;
        EXPECT_EQ("", r.out) << c.name;
        EXPECT_EQ(c.err, r.err) << c.name;
        EXPECT_EQ(before, names_in(d.path)) << c.name;   // no OUT, no temporary file left
    }
    EXPECT_EQ(kept, read_file(d / "kept.head"));
}

// --from a sound file given by mistake: refused with its own message, no
// head file written.
TEST(Mqhead, RefusesASoundFileAsFrom)
{
    TempDir d;
    for (const SoundFileStart &sound : sound_file_starts()) {
        write_file(d / "speech.wav", sound.bytes);
        CliResult r = mqhead({"--from", d / "speech.wav", d / "out.head"});
        EXPECT_EQ(2, r.status) << sound.format;
        EXPECT_EQ("", r.out) << sound.format;
        EXPECT_EQ("mqhead: " + (d / "speech.wav") + ": this is a sound file, not an MQ file\n", r.err) << sound.format;
        EXPECT_EQ(std::set<std::string>{"speech.wav"}, names_in(d.path)) << sound.format;
    }
}

// A NUL cannot come through the command line, but the setter refuses one,
// as it refuses a string that does not fit, leaving the header unchanged.
TEST(Mqhead, SetterRefusesNulAndOverlongStrings)
{
    AnalysisHeader header;
    ASSERT_EQ(0, init_empty_header(&header));
    EXPECT_EQ(0, set_head_string(&header, 3, "abc", 3));
    EXPECT_EQ(-1, set_head_string(&header, 3, "a\0c", 3));
    std::string longest(79, 'y');
    std::string too_long(80, 'y');
    EXPECT_EQ(-2, set_head_string(&header, 3, too_long.data(), too_long.size()));
    EXPECT_STREQ("abc", header.strings[2]);
    EXPECT_EQ(0, set_head_string(&header, 3, longest.data(), longest.size()));
    EXPECT_EQ(longest, header.strings[2]);
    free_header_strings(&header);
}

// write_head_file leaves nothing behind when it cannot finish.
TEST(Mqhead, FailedWriteLeavesNothing)
{
    AnalysisHeader header;
    ASSERT_EQ(0, init_empty_header(&header));
    TempDir d;
    fs::create_directory(d / "sub");
    FILE *err = std::tmpfile();
    ASSERT_NE(nullptr, err);
    EXPECT_EQ(-1, write_head_file((d / "sub").c_str(), &header, err));
    std::fclose(err);
    EXPECT_EQ(std::set<std::string>{}, names_in(d / "sub"));
    EXPECT_EQ(std::set<std::string>{"sub"}, names_in(d.path));
    free_header_strings(&header);
}

// An OUT that is not a regular file (a pipe here, a device such as
// /dev/stdout alike) is written in place: the head file goes through it and
// it is never replaced by a regular file.
TEST(Mqhead, PipeWrittenInPlace)
{
    TempDir d;
    std::string pipe = d / "pipe.head";
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_LE(0, reader);
    CliResult r = mqhead({"--string", "1=x", pipe});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    Bytes got(200);
    ssize_t n = read(reader, got.data(), got.size());
    close(reader);
    ASSERT_LE(0, n);
    got.resize(static_cast<size_t>(n));
    EXPECT_EQ(head_of({"x", "", "", "", "", "", "", "", "", ""}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), got);
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(std::set<std::string>{"pipe.head"}, names_in(d.path));
}

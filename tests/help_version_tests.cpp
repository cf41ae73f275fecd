// --help and --version of every tool: standard output, nothing on standard
// error, exit status 0, and one version for all of them. Elsewhere on the
// converter's command line they stay flags like any other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "version.h"

namespace {

const std::string BANNER = "\nTRACKWELD: convert sdif 1TRC data to HARMOVA MQ data file\n";
const std::string USAGE = "\nusage: [-s] trackweld infile.sdif headfile.head outfile.mq\n"
                          "        -s   : apply 16bit rescaling amplitude factor (32767)";

struct Tool {
    const char *name;
    const char *path;
    const char *usage_start;
};

// Every tool the build makes.
const Tool TOOLS[] = {
    {"trackweld", TRACKWELD_BIN, "usage: [-s] trackweld infile.sdif headfile.head outfile.mq\n"},
    {"sdiftracks", SDIFTRACKS_BIN, "usage: sdiftracks "},
    {"mqdump", MQDUMP_BIN, "usage: mqdump "},
    {"mqsynth", MQSYNTH_BIN, "usage: mqsynth "},
    {"mqhead", MQHEAD_BIN, "usage: mqhead "},
    {"mqanalyze", MQANALYZE_BIN, "usage: mqanalyze "},
    {"mqedit", MQEDIT_BIN, "usage: mqedit "},
};

} // namespace

TEST(HelpVersion, EveryTool)
{
    for (const Tool &tool : TOOLS) {
        CliResult version = run_program(tool.path, {"--version"});
        EXPECT_EQ(0, version.status) << tool.name;
        EXPECT_EQ(std::string(tool.name) + " " + TRACKWELD_VERSION + "\n", version.out);
        EXPECT_EQ("", version.err) << tool.name;

        CliResult help = run_program(tool.path, {"--help"});
        EXPECT_EQ(0, help.status) << tool.name;
        EXPECT_EQ(0u, help.out.find(tool.usage_start)) << tool.name << ": " << help.out;
        EXPECT_EQ('\n', help.out.back()) << tool.name;
        EXPECT_EQ("", help.err) << tool.name;
    }
    EXPECT_STRNE("", TRACKWELD_VERSION);
}

TEST(HelpVersion, ConverterHelpNamesTheFilesAndTheFactor)
{
    CliResult help = run_trackweld({"--help"});
    for (const char *word : {"infile.sdif", "headfile.head", "outfile.mq", "-s", "8192", "mqhead"})
        EXPECT_NE(std::string::npos, help.out.find(word)) << word;
}

// Only as the one argument: with file names --help is an unknown flag, and
// --version with one more argument is too few, exactly as before.
TEST(HelpVersion, ConverterOtherwiseUnchanged)
{
    struct Case {
        std::vector<std::string> args;
        std::string out, err;
    };
    std::vector<Case> cases = {
        {{"--help", "a.sdif", "b.head", "c.mq"}, BANNER + "\nunrecognized flag option --help" + USAGE, ""},
        {{"--version", "a.sdif", "b.head", "c.mq"}, BANNER + "\nunrecognized flag option --version" + USAGE, ""},
        {{"--version", "a"}, USAGE, "\nTRACKWELD: insufficient arguments"},
        {{"-h"}, USAGE, "\nTRACKWELD: insufficient arguments"},
        {{"--helpx"}, USAGE, "\nTRACKWELD: insufficient arguments"},
    };
    for (const Case &c : cases) {
        CliResult r = run_trackweld(c.args);
        EXPECT_EQ(1, r.status) << c.args[0];
        EXPECT_EQ(c.out, r.out) << c.args[0];
        EXPECT_EQ(c.err, r.err) << c.args[0];
    }
}

// Standard output on /dev/full: the text cannot be written, and each tool
// says so with its usage status (the converter fails with status 1 and no
// word, as it always has). The same command with a standard output that
// takes the text succeeds, so the failure is the tool's, not the shell's.
TEST(HelpVersion, WriteErrorIsNotSuccess)
{
    for (const Tool &tool : TOOLS) {
        const bool converter = std::string(tool.name) == "trackweld";
        for (const char *flag : {"--help", "--version"}) {
            SCOPED_TRACE(std::string(tool.name) + " " + flag);
            CliResult full = run_program("/bin/sh", {"-c", "\"$0\" \"$1\" >/dev/full", tool.path, flag});
            EXPECT_EQ(converter ? 1 : 2, full.status);
            EXPECT_EQ(converter ? "" : std::string(tool.name) + ": write error on standard output\n", full.err);
            CliResult null = run_program("/bin/sh", {"-c", "\"$0\" \"$1\" >/dev/null", tool.path, flag});
            EXPECT_EQ(0, null.status);
            EXPECT_EQ("", null.err);
        }
    }
}

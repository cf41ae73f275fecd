// Completed conversions under valgrind's memcheck: no invalid access and no
// definite or indirect leak. Skipped in the sanitizer build, whose binary
// valgrind cannot run, and where valgrind is not installed.
#include <gtest/gtest.h>

#include <string>

#include "support/cli_runner.h"
#include "support/fixture_builder.h"
#include "support/sample_inputs.h"
#include "support/temp_dir.h"

// Valgrind runs the converter on each sample, and three signs must agree: the exit status, the
// converter's own completion line and memcheck's summary. Checking the completion line keeps a run
// that stopped early from passing.
TEST(Memory, CompletedConversionsUnderMemcheck)
{
#ifdef TRACKWELD_SANITIZED
    // GTEST_SKIP returns from the test body, so nothing below runs in a sanitizer build.
    GTEST_SKIP() << "valgrind cannot run a sanitized binary";
#endif
    if (run_program("valgrind", {"--version"}).status != 0)
        GTEST_SKIP() << "valgrind is not installed";
    TempDir tmp;
    const std::string &dir = tmp.path;
    write_file(dir + "/in.head", head_bytes(default_head()));
    struct Case {
        const char *name;
        Bytes sdif;
    };
    for (const Case &c : {Case{"hetro file", read_file(FIXTURE_DIR "/hetro_tone.sdif")},
                          Case{"two streams, many matrices", multi_stream_sample()}}) {
        write_file(dir + "/in.sdif", c.sdif);
        // The two leak-kind options make definite and indirect leaks count as errors, and
        // --error-exitcode turns any error into status 99. Without it valgrind would pass on the
        // converter's own status.
        CliResult r = run_program("valgrind",
                                  {"--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite,indirect",
                                   "--errors-for-leak-kinds=definite,indirect", "--error-exitcode=99", TRACKWELD_BIN,
                                   dir + "/in.sdif", dir + "/in.head", dir + "/out.mq"},
                                  {"SOURCE_DATE_EPOCH=0"});
        EXPECT_EQ(0, r.status) << c.name << "\n" << r.err;
        EXPECT_NE(std::string::npos, r.out.find("File conversion completed")) << c.name;
        // Valgrind writes its report to standard error.
        EXPECT_NE(std::string::npos, r.err.find("ERROR SUMMARY: 0 errors")) << c.name << "\n" << r.err;
    }
}

// The converter's progress line: shown only on a terminal, after the first
// second, a few times a second, erased at the end; and a conversion under
// a pseudo-terminal that ends within the second writes what it writes
// anywhere else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "driver/progress.h"
#include "support/cli_runner.h"
#include "support/fixture_builder.h"
#include "support/temp_dir.h"

namespace {

// A pseudo-terminal's two ends: the program writes to terminal, the test
// reads what reached the screen from the master side.
struct Pty {
    int master = -1;
    FILE *terminal = nullptr;
    Pty()
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        int fd = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (fd >= 0)
            terminal = fdopen(fd, "w");
        fcntl(master, F_SETFL, O_NONBLOCK);
    }
    ~Pty()
    {
        if (terminal != nullptr)
            std::fclose(terminal);
        if (master >= 0)
            close(master);
    }
    std::string screen() const
    {
        std::string text;
        char buffer[512];
        ssize_t n;
        while ((n = read(master, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        return text;
    }
};

FILE *input_of_size(size_t size)
{
    FILE *input = std::tmpfile();
    std::string bytes(size, 'x');
    std::fwrite(bytes.data(), 1, bytes.size(), input);
    std::rewind(input);
    return input;
}

} // namespace

TEST(Progress, OnATerminalAfterTheDelayAtMostFourTimesASecond)
{
    Pty pty;
    ASSERT_NE(nullptr, pty.terminal);
    FILE *input = input_of_size(1000);
    Progress p;
    start_progress(&p, input, pty.terminal);
    ASSERT_TRUE(p.enabled);
    double t0 = p.start;
    show_progress_at(&p, t0 + 0.5, 100);
    EXPECT_EQ("", pty.screen());                        // not within the first second
    show_progress_at(&p, t0 + PROGRESS_DELAY, 420);
    EXPECT_EQ("\rtrackweld:  42% of the input read", pty.screen());
    show_progress_at(&p, t0 + PROGRESS_DELAY + 0.1, 500);
    EXPECT_EQ("", pty.screen());                        // too soon after the last
    show_progress_at(&p, t0 + PROGRESS_DELAY + PROGRESS_INTERVAL, 1000);
    EXPECT_EQ("\rtrackweld: 100% of the input read", pty.screen());
    end_progress(&p);
    EXPECT_EQ("\r" + std::string(33, ' ') + "\r", pty.screen());
    end_progress(&p);
    EXPECT_EQ("", pty.screen());                        // erased once
    std::fclose(input);
}

TEST(Progress, NothingElsewhere)
{
    Pty pty;
    ASSERT_NE(nullptr, pty.terminal);
    FILE *not_a_terminal = std::tmpfile();
    FILE *input = input_of_size(1000);
    FILE *empty = input_of_size(0);
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    FILE *pipe_input = fdopen(fds[0], "r");
    struct Case {
        const char *name;
        FILE *input, *terminal;
    } cases[] = {
        {"standard error not a terminal", input, not_a_terminal},
        {"empty input", empty, pty.terminal},
        {"input of unknown size", pipe_input, pty.terminal},
    };
    for (const Case &c : cases) {
        Progress p;
        start_progress(&p, c.input, c.terminal);
        EXPECT_FALSE(p.enabled) << c.name;
        show_progress_at(&p, p.start + 10.0, 500);
        end_progress(&p);
    }
    EXPECT_EQ("", pty.screen());
    std::rewind(not_a_terminal);
    EXPECT_EQ(EOF, std::fgetc(not_a_terminal));
    for (FILE *f : {not_a_terminal, input, empty, pipe_input})
        std::fclose(f);
    close(fds[1]);
}

// Under util-linux's script, standard output and standard error are a
// terminal; a short run shows no line, so the screen holds exactly the
// standard output of the same run elsewhere (the terminal turns each
// newline into a carriage return and a newline).
TEST(Progress, ShortRunOnATerminalIsUnchanged)
{
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no script (util-linux)";
    TempDir tmp;
    const std::string &dir = tmp.path;
    std::string sdif = EXAMPLE_DIR "/tone.sdif", head = EXAMPLE_DIR "/tone.head";
    CliResult plain = run_trackweld({sdif, head, dir + "/plain.mq"});
    ASSERT_EQ(0, plain.status);
    std::string command = std::string("'") + TRACKWELD_BIN + "' '" + sdif + "' '" + head + "' '" + dir + "/tty.mq'";
    CliResult tty = run_program("script", {"-q", "-e", "-c", command, "/dev/null"}, {"SOURCE_DATE_EPOCH=0"});
    EXPECT_EQ(0, tty.status) << tty.err;
    std::string screen;
    for (size_t i = 0; i < tty.out.size(); i++)
        if (!(tty.out[i] == '\r' && i + 1 < tty.out.size() && tty.out[i + 1] == '\n'))
            screen += tty.out[i];
    EXPECT_EQ(plain.out, screen);
    EXPECT_EQ(read_file(dir + "/plain.mq"), read_file(dir + "/tty.mq"));
}

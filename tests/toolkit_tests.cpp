// What the tools share beside the formats: the walk over a command line's
// words, record ranges and numbers (command_line/), and output files that
// appear only once whole (output/).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "command_line/option_words.h"
#include "command_line/record_range.h"
#include "output/output_file.h"
#include "output/same_file.h"
#include "support/fixture_builder.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// What a walk over words gives: each option with its value, if it takes
// one ("--value" does), then the operands and their count.
std::string walk_text(std::vector<std::string> words)
{
    std::vector<char *> argv;
    std::string program = "tool";
    argv.push_back(&program[0]);
    for (std::string &w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    WordWalk walk = {static_cast<int>(argv.size() - 1), argv.data()};
    std::string text;
    const char *option = nullptr;
    for (WordKind kind; (kind = next_option(&walk, &option)) != WORD_END;) {
        bool help = false, version = false;
        if (help_or_version(kind, &help, &version)) {
            text += help ? "[help]" : "[version]";
            continue;
        }
        std::string word = option;
        text += "[" + word.substr(0, word.find('='));
        if (is_option(option, "--value")) {
            const char *value = option_value(&walk, "--value");
            text += value != nullptr ? std::string(" ") + value : " (none)";
        }
        text += "]";
    }
    for (int i = 0; i < walk.operand_count && i < 2; i++)
        text += std::string(" ") + walk.operands[i];
    return text + " #" + std::to_string(walk.operand_count);
}

} // namespace

TEST(OptionWords, WalkOverTheWords)
{
    const struct {
        std::vector<std::string> words;
        std::string walked;
    } cases[] = {
        {{}, " #0"},
        {{"a", "--x", "b"}, "[--x] a b #2"},
        {{"-", "--x"}, "[--x] - #1"},   // a lone "-" is an operand
        {{"--value", "v", "a"}, "[--value v] a #1"},
        {{"--value=w=1", "a"}, "[--value w=1] a #1"},
        {{"--value=", "a"}, "[--value ] a #1"},
        {{"a", "--value"}, "[--value (none)] a #1"},
        {{"--values", "a"}, "[--values] a #1"},   // not --value
        {{"--", "--x", "-", "--help"}, " --x - #3"},   // operands only after "--"
        {{"a", "b", "c", "--help"}, "[help] a b #3"},
        {{"--version", "a"}, "[version] a #1"},
        {{"-x"}, "[-x] #0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.walked, walk_text(c.words)) << c.walked;
}

// An option looked up in a tool's table: a flag only alone, a value after
// "=" or as the next word, a missing value or an unknown option told as a
// usage error, and an empty file name taken as missing.
TEST(OptionWords, OptionsFromATable)
{
    static const OptionForm forms[] = {
        {"--flag", 7, nullptr},
        {"--value", 8, "option --value needs V"},
        {"--file", 9, "option --file needs F", true},
    };
    const struct {
        std::vector<std::string> words;
        int id;
        const char *value;   // null: none given
        const char *message;
    } cases[] = {
        {{"--flag"}, 7, nullptr, ""},
        {{"--flag=1"}, -1, nullptr, "tool: unknown option --flag=1\nTry 'tool --help' for more information.\n"},
        {{"--flags"}, -1, nullptr, "tool: unknown option --flags\nTry 'tool --help' for more information.\n"},
        {{"--value", "v"}, 8, "v", ""},
        {{"--value="}, 8, "", ""},
        {{"--value"}, -1, nullptr, "tool: option --value needs V\nTry 'tool --help' for more information.\n"},
        {{"--file=f"}, 9, "f", ""},
        {{"--file", ""}, -1, nullptr, "tool: option --file needs F\nTry 'tool --help' for more information.\n"},
        {{"--file="}, -1, nullptr, "tool: option --file needs F\nTry 'tool --help' for more information.\n"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> words = c.words;
        std::vector<char *> argv = {const_cast<char *>("tool")};
        for (std::string &w : words)
            argv.push_back(&w[0]);
        WordWalk walk = {static_cast<int>(argv.size()), argv.data()};
        const char *option = nullptr;
        ASSERT_EQ(WORD_OPTION, next_option(&walk, &option));
        char *text = nullptr;
        size_t size = 0;
        FILE *err = open_memstream(&text, &size);
        const char *value = nullptr;
        int id = take_option_form(&walk, option, forms, std::size(forms), "tool", &value, err);
        std::fclose(err);
        EXPECT_EQ(c.id, id) << c.words[0];
        EXPECT_EQ(c.message, std::string(text)) << c.words[0];
        std::free(text);
        if (c.id < 0)
            continue;
        EXPECT_STREQ(c.value, value) << c.words[0];
        EXPECT_EQ(walk.argc - 1, walk.at) << c.words[0];   // a value's word taken
    }
}

TEST(OptionWords, NumbersAndRanges)
{
    long first = 7, last = 7;
    const struct {
        const char *text;
        int result;
        long first, last;
    } ranges[] = {
        {":", 0, 0, -1},           {"3:", 0, 3, -1},          {":4", 0, 0, 4},       {"2:2", 0, 2, 2},
        {"5:3", -1, 7, 7},         {"3", -1, 7, 7},           {"a:3", -1, 7, 7},     {"1:2:3", -1, 7, 7},
        {"-1:3", -1, 7, 7},        {" 1:3", -1, 7, 7},        {"+1:3", -1, 7, 7},    {"", -1, 7, 7},
        {"123456789012345678:", 0, 123456789012345678L, -1}, {"1234567890123456789:", -1, 7, 7},
    };
    for (const auto &r : ranges) {
        first = 7;
        last = 7;
        EXPECT_EQ(r.result, parse_record_range(r.text, &first, &last)) << r.text;
        EXPECT_EQ(r.first, first) << r.text;   // unchanged when refused
        EXPECT_EQ(r.last, last) << r.text;
    }
    EXPECT_TRUE(in_record_range(2, -1, 1000000));
    EXPECT_FALSE(in_record_range(2, -1, 1));
    EXPECT_TRUE(in_record_range(2, 2, 2));
    EXPECT_FALSE(in_record_range(2, 2, 3));

    double v = 9;
    for (const char *bad : {"", " 1", "\t1", "1 ", "1s", "nan", "inf", "-inf", "1e999"})
        EXPECT_EQ(-1, parse_finite_number(bad, &v)) << bad;
    EXPECT_EQ(9, v);
    EXPECT_EQ(0, parse_finite_number("-2.5e-1", &v));
    EXPECT_EQ(-0.25, v);
}

TEST(OutputFile, AppearsOnlyOnceCommitted)
{
    TempDir dir;
    std::string out = dir / "out.bin";
    OutputFile file;
    ASSERT_EQ(0, open_output_file(&file, out.c_str()));
    EXPECT_FALSE(file.temp_path.empty());
    ASSERT_EQ(3, write(file.fd, "new", 3));
    close(file.fd);
    EXPECT_FALSE(fs::exists(out));   // only the temporary file so far
    EXPECT_EQ(1u, dir.names().size());
    ASSERT_EQ(0, commit_output_file(&file));
    EXPECT_EQ((Bytes{'n', 'e', 'w'}), read_file(out));
    EXPECT_EQ(std::vector<std::string>{"out.bin"}, dir.names());
    struct stat st;
    ASSERT_EQ(0, stat(out.c_str(), &st));
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(0666 & ~mask, st.st_mode & 0777);

    // Discarded: the old file stays as it was, and nothing is left beside it.
    OutputFile again;
    ASSERT_EQ(0, open_output_file(&again, out.c_str()));
    ASSERT_EQ(5, write(again.fd, "other", 5));
    close(again.fd);
    discard_output_file(&again);
    EXPECT_EQ((Bytes{'n', 'e', 'w'}), read_file(out));
    EXPECT_EQ(std::vector<std::string>{"out.bin"}, dir.names());

    // A link is followed: the file it names is replaced, the link stays.
    std::string link = dir / "link.bin";
    fs::create_symlink(out, link);
    OutputFile through;
    ASSERT_EQ(0, open_output_file(&through, link.c_str()));
    ASSERT_EQ(1, write(through.fd, "L", 1));
    close(through.fd);
    ASSERT_EQ(0, commit_output_file(&through));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ((Bytes{'L'}), read_file(out));
    EXPECT_TRUE(same_file(link.c_str(), out.c_str()));
    EXPECT_FALSE(same_file(out.c_str(), (dir / "missing").c_str()));
}

// What err received, read back from a temporary stream.
static std::string text_of(FILE *err)
{
    std::string text;
    std::rewind(err);
    for (int c; (c = std::fgetc(err)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(err);
    return text;
}

// The calls every tool writes its output through: each fault told in the
// same words, and nothing left behind it.
TEST(OutputFile, TheStreamCallsTellEveryFaultAlike)
{
    TempDir dir;
    const std::string out = dir / "out.bin", missing = dir / "none/out.bin";

    // Written whole: the file appears at the end, and nothing is said.
    FILE *err = std::tmpfile();
    OutputFile file;
    FILE *stream = open_output_stream(&file, out.c_str(), 3, "tool", "thing", err);
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(-1, file.fd);   // the stream's now
    std::fputs("new", stream);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(0, finish_output_stream(&file, stream, err));
    EXPECT_EQ((Bytes{'n', 'e', 'w'}), read_file(out));
    EXPECT_EQ("", text_of(err));

    // Not created.
    err = std::tmpfile();
    OutputFile none;
    EXPECT_EQ(nullptr, open_output_stream(&none, missing.c_str(), 0, "tool", "thing", err));
    EXPECT_EQ("tool: " + missing + ": cannot create the thing: No such file or directory\n", text_of(err));

    // Beyond the room of its file system: refused before anything is
    // written, nothing left.
    err = std::tmpfile();
    OutputFile huge;
    EXPECT_EQ(nullptr, open_output_stream(&huge, (dir / "huge").c_str(), 1e30, "tool", "thing", err));
    const std::string refused = text_of(err);
    EXPECT_EQ(0u, refused.rfind("tool: " + dir / "huge" + ": the output would take 1000000000000000019884624838656 "
                                "bytes, and its file system has ", 0)) << refused;

    // A write that fails at the close: told with its cause (a pipe, written
    // in place, whose reader has gone; a pipe of the test's own folder, not
    // a device of the system, which a policy gone wrong might replace).
    const std::string pipe = dir / "pipe";
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_LE(0, reader);
    err = std::tmpfile();
    OutputFile gone;
    stream = open_output_stream(&gone, pipe.c_str(), 0, "tool", "thing", err);
    ASSERT_NE(nullptr, stream);
    close(reader);
    std::fputs("x", stream);
    struct sigaction ignore = {}, before;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    EXPECT_EQ(-1, finish_output_stream(&gone, stream, err));
    sigaction(SIGPIPE, &before, nullptr);
    EXPECT_EQ("tool: " + pipe + ": write error: Broken pipe\n", text_of(err));
    fs::remove(pipe);

    // The name cannot be given (a folder stands there by now): the old
    // folder stays and the temporary file goes.
    err = std::tmpfile();
    const std::string taken = dir / "taken";
    OutputFile late;
    stream = open_output_stream(&late, taken.c_str(), 0, "tool", "thing", err);
    ASSERT_NE(nullptr, stream);
    fs::create_directories(dir / "taken/inside");
    EXPECT_EQ(-1, finish_output_stream(&late, stream, err));
    const std::string said = text_of(err);
    EXPECT_EQ(0u, said.rfind("tool: " + taken + ": cannot give the thing its name: ", 0)) << said;
    EXPECT_TRUE(fs::is_directory(dir / "taken/inside"));

    // Abandoned: nothing left beside the files written.
    OutputFile dropped;
    err = std::tmpfile();
    stream = open_output_stream(&dropped, (dir / "dropped").c_str(), 0, "tool", "thing", err);
    ASSERT_NE(nullptr, stream);
    abandon_output_stream(&dropped, stream);
    EXPECT_EQ("", text_of(err));
    EXPECT_EQ((std::vector<std::string>{"out.bin", "taken"}), dir.names());
}

// No output goes over an input: the same words, or another name of the
// same file, refused in one line; another file, or a name that does not
// exist yet, let through.
TEST(OutputFile, NeverOverTheInput)
{
    TempDir dir;
    const std::string in = dir / "in.mq", link = dir / "link.mq", other = dir / "other.mq";
    write_file(in, {'x'});
    write_file(other, {'y'});
    fs::create_symlink(in, link);
    struct {
        std::string output;
        bool refused;
    } cases[] = {{in, true}, {link, true}, {other, false}, {dir / "new.mq", false}};
    for (const auto &c : cases) {
        FILE *err = std::tmpfile();
        EXPECT_EQ(c.refused ? -1 : 0,
                  refuse_output_over_input(in.c_str(), c.output.c_str(), "tool", "it over the input", err))
            << c.output;
        EXPECT_EQ(c.refused ? "tool: " + c.output + ": will not write it over the input\n" : "", text_of(err));
    }
    // Names alike are refused even where no file stands yet.
    FILE *err = std::tmpfile();
    EXPECT_EQ(-1, refuse_output_over_input("none.mq", "none.mq", "tool", "it over the input", err));
    EXPECT_EQ("tool: none.mq: will not write it over the input\n", text_of(err));
}

TEST(OutputFile, PipesInPlaceDirectoriesAndMissingFoldersRefused)
{
    // A pipe stands for any file that is not regular (a device is written
    // the same way); it lives in the test's own directory, so that a fault
    // here can never replace a file of the system.
    TempDir dir;
    std::string pipe = dir / "pipe";
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_LE(0, reader);
    OutputFile in_place;
    ASSERT_EQ(0, open_output_file(&in_place, pipe.c_str()));
    EXPECT_TRUE(in_place.temp_path.empty());   // written in place, never replaced
    ASSERT_EQ(2, write(in_place.fd, "ab", 2));
    close(in_place.fd);
    EXPECT_EQ(0, commit_output_file(&in_place));
    char got[3] = {};
    EXPECT_EQ(2, read(reader, got, 2));
    EXPECT_STREQ("ab", got);
    close(reader);
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_EQ(std::vector<std::string>{"pipe"}, dir.names());
    EXPECT_TRUE(output_in_place(pipe.c_str()));
    EXPECT_FALSE(output_in_place(dir.path.c_str()));
    EXPECT_FALSE(output_in_place((dir / "new").c_str()));

    OutputFile folder;
    errno = 0;
    EXPECT_EQ(-1, open_output_file(&folder, dir.path.c_str()));
    EXPECT_EQ(EISDIR, errno);
    OutputFile missing;
    errno = 0;
    EXPECT_EQ(-1, open_output_file(&missing, (dir / "none/out.bin").c_str()));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(std::vector<std::string>{"pipe"}, dir.names());
}

// The temporary name fits wherever the output's name fits: a name of 255
// bytes gets a shortened one, cut on a character's boundary, in the same
// directory.
TEST(OutputFile, TheTemporaryNameFitsWhereTheNameFits)
{
    TempDir dir;
    struct Case {
        const char *what;
        std::string name;
    };
    std::string accents;
    while (accents.size() + 2 <= 250)
        accents += "\xc3\xa9";   // é, two bytes
    accents += "x.bin";           // 255 bytes in all
    const std::vector<Case> cases = {
        {"short", "out.bin"},
        {"243 bytes, the longest that keeps its whole name", std::string(239, 'n') + ".bin"},
        {"244 bytes", std::string(240, 'n') + ".bin"},
        {"255 bytes", std::string(251, 'n') + ".bin"},
        {"255 bytes of two-byte characters", accents},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = dir / c.name;
        OutputFile file;
        ASSERT_EQ(0, open_output_file(&file, out.c_str())) << std::strerror(errno);
        std::string temp = fs::path(file.temp_path).filename().string();
        EXPECT_EQ(fs::path(out).parent_path(), fs::path(file.temp_path).parent_path());
        EXPECT_LE(temp.size(), 255u);
        EXPECT_EQ('.', temp[0]);
        EXPECT_EQ(0u, temp.compare(temp.size() - 11, 5, ".tmp-"));
        std::string kept = temp.substr(1, temp.size() - 12);
        EXPECT_EQ(0u, c.name.rfind(kept, 0));   // a beginning of the name
        if (c.name.size() <= 243) {
            EXPECT_EQ(c.name, kept);
        }
        // Never half a character: what is kept ends before a lead byte.
        if (kept.size() < c.name.size()) {
            EXPECT_NE(0x80, static_cast<unsigned char>(c.name[kept.size()]) & 0xC0);
        }
        close(file.fd);
        ASSERT_EQ(0, commit_output_file(&file));
        EXPECT_TRUE(fs::exists(out));
        fs::remove(out);
    }
}

// A file replaced keeps its permission bits; a set-user-ID bit is not
// carried to new contents.
TEST(OutputFile, AReplacedFileKeepsItsPermissions)
{
    TempDir dir;
    std::string out = dir.file("out.bin", {'o'});
    for (mode_t mode : {0600, 0444, 0751, 04755}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(0, chmod(out.c_str(), mode));
        OutputFile file;
        ASSERT_EQ(0, open_output_file(&file, out.c_str()));
        close(file.fd);
        ASSERT_EQ(0, commit_output_file(&file));
        struct stat st;
        ASSERT_EQ(0, stat(out.c_str(), &st));
        EXPECT_EQ(mode & 0777, st.st_mode & 07777);
    }
}

// The room of an output on its file system; none is measured for a pipe,
// and an output that fits is not refused. The exact figures are checked on
// a file system of the test's own in fault_tests.
TEST(OutputFile, RoomIsMeasuredOnTheOutputsFileSystem)
{
    TempDir dir;
    OutputFile file;
    ASSERT_EQ(0, open_output_file(&file, (dir / "out.bin").c_str()));
    int64_t room = output_room(&file);
    EXPECT_LT(0, room);
    FILE *err = std::tmpfile();
    EXPECT_EQ(0, refuse_output_beyond_room(&file, 1, "tool", "out.bin", err));
    // Other programs share the file system, so its room moves a little.
    EXPECT_EQ(0, refuse_output_beyond_room(&file, static_cast<double>(room) / 2, "tool", "out.bin", err));
    EXPECT_EQ(0, std::ftell(err));
    EXPECT_EQ(-1, refuse_output_beyond_room(&file, 1e30, "tool", "out.bin", err));
    EXPECT_EQ(-1, file.fd);
    EXPECT_TRUE(file.temp_path.empty());
    EXPECT_EQ(std::vector<std::string>{}, dir.names());   // removed at once
    std::rewind(err);
    char text[200] = {};
    EXPECT_NE(nullptr, std::fgets(text, sizeof text, err));
    EXPECT_EQ(0, std::string(text).rfind("tool: out.bin: the output would take 1000000000000000019884624838656 bytes, "
                                          "and its file system has ", 0))
        << text;
    std::fclose(err);

    std::string pipe = dir / "pipe";
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    OutputFile in_place;
    ASSERT_EQ(0, open_output_file(&in_place, pipe.c_str()));
    EXPECT_EQ(-1, output_room(&in_place));
    EXPECT_EQ(0, refuse_output_beyond_room(&in_place, 1e30, "tool", "pipe", stderr));
    close(in_place.fd);
    close(reader);
}

namespace {

// How output_signal_child ended, run with args, its signals at their default
// action, without a core file.
int status_of_signal_child(const std::vector<std::string> &args)
{
    std::vector<std::string> words = {OUTPUT_SIGNAL_CHILD_BIN};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        for (int s = 1; s < NSIG; s++)
            signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

// A signal that ends the run, sent or raised by a fault of the program's
// own, removes the temporary file of an output being written, then ends
// the process by that signal; an old output stays as it was. A handler the
// program had already keeps its signal, and the file is then its to remove.
TEST(OutputFile, ASignalRemovesTheTemporaryFileAndEndsTheRun)
{
    struct Case {
        std::string mode, number;
        int signal;
    };
    std::vector<Case> cases = {
        {"raise", std::to_string(SIGTERM), SIGTERM}, {"raise", std::to_string(SIGUSR1), SIGUSR1},
        {"raise", std::to_string(SIGXFSZ), SIGXFSZ}, {"raise", std::to_string(SIGRTMAX), SIGRTMAX},
        {"abort", "0", SIGABRT},
    };
#if !defined(__SANITIZE_ADDRESS__)   // a sanitizer keeps its own handlers of these
    cases.push_back({"segv", "0", SIGSEGV});
    cases.push_back({"fpe", "0", SIGFPE});
#endif
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode + " " + strsignal(c.signal));
        TempDir dir;
        std::string out = dir.file("out.bin", {'o', 'l', 'd'});
        int status = status_of_signal_child({c.mode, c.number, out});
        EXPECT_TRUE(WIFSIGNALED(status)) << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        EXPECT_EQ(c.signal, WTERMSIG(status));
        EXPECT_EQ(std::vector<std::string>{"out.bin"}, dir.names());
        EXPECT_EQ((Bytes{'o', 'l', 'd'}), read_file(out));
    }

    TempDir dir;
    int status = status_of_signal_child({"own", std::to_string(SIGUSR2), dir / "out.bin"});
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(42, WEXITSTATUS(status));
    EXPECT_EQ(1u, dir.names().size());   // the temporary file, left to the program's own handler
}

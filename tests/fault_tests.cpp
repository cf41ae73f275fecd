// Runs that are interrupted, meet a full disk or odd paths, or read damaged
// input, at the command line: signals while each tool writes a large
// output, full disks on a small tmpfs (as root; skipped otherwise), names
// of 255 bytes, kept permissions, outputs larger than the free space, pipes
// as input, and the converter's end of a file cut inside a frame header or
// of a standard output that cannot be written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_runner.h"
#include "support/fixture_builder.h"
#include "support/mq_builder.h"
#include "support/sample_inputs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

extern char **environ;

namespace {

const std::string WORKED_MQ = FIXTURE_DIR "/worked_example.mq";
const std::string WORKED_SDIF = FIXTURE_DIR "/worked_example.sdif";
const std::string SPEECH_WAV = FIXTURE_DIR "/mqanalyze/speech.wav";
const std::string STREAMED_FLAC = FIXTURE_DIR "/mqanalyze/streamed.flac";

// Every signal whose default action ends a process and that a program can
// catch, as the tools' manuals list them: the real-time ones by their first,
// second and last. Under AddressSanitizer the tools keep its handlers of
// SIGSEGV, SIGBUS and SIGFPE, which report and exit.
std::vector<int> ending_signals()
{
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM,  SIGUSR1,
                                SIGUSR2, SIGXCPU, SIGXFSZ,   SIGVTALRM, SIGPROF, SIGIO, SIGPWR,
                                SIGSTKFLT, SIGABRT, SIGILL, SIGSYS, SIGTRAP, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
#if !defined(__SANITIZE_ADDRESS__)
    signals.insert(signals.end(), {SIGSEGV, SIGBUS, SIGFPE});
#endif
    return signals;
}

// No core files from the signals that dump one, for the scope of a test.
struct NoCoreFiles {
    struct rlimit before = {};
    NoCoreFiles()
    {
        getrlimit(RLIMIT_CORE, &before);
        struct rlimit none = before;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &none);
    }
    NoCoreFiles(const NoCoreFiles &) = delete;
    NoCoreFiles &operator=(const NoCoreFiles &) = delete;
    ~NoCoreFiles() { setrlimit(RLIMIT_CORE, &before); }
};

// How a program started by start_program ended.
struct Ending {
    int status = -1;   // exit status, or -1 after a signal
    int signal = 0;    // the signal that ended it, or 0
    std::string err;   // standard error
};

struct Started {
    pid_t pid = -1;
    std::string err_path;
};

// The argument vector of words, ended by a null pointer; it points into
// words, which must outlive it.
std::vector<char *> argv_of(std::vector<std::string> *words)
{
    std::vector<char *> argv;
    for (std::string &w : *words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    return argv;
}

// Starts program with args; standard input from in_path (or /dev/null),
// standard output to out_path (or /dev/null), standard error to a file
// beside out in dir. Every signal the tools catch starts at its default
// action.
Started start_program(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                      const std::string &in_path = "/dev/null", const std::string &out_path = "/dev/null",
                      int in_fd = -1)
{
    Started started;
    started.err_path = dir + "/.stderr-of-run";
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv = argv_of(&words);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, started.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : ending_signals())
        sigaddset(&signals, s);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    if (posix_spawn(&started.pid, program.c_str(), &actions, &attributes, argv.data(), environ) != 0)
        started.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return started;
}

// Starts program as start_program does, with no core files, and no file it
// writes larger than file_limit bytes, as under `ulimit -f`: the limit is
// set in the child before it runs the program, so that a write beyond it
// raises SIGXFSZ as the kernel raises it.
Started start_with_file_limit(const std::string &program, const std::vector<std::string> &args,
                              const std::string &dir, rlim_t file_limit)
{
    Started started;
    started.err_path = dir + "/.stderr-of-run";
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv = argv_of(&words);
    std::vector<int> signals = ending_signals();
    started.pid = fork();
    if (started.pid == 0) {
        int in = open("/dev/null", O_RDONLY), out = open("/dev/null", O_WRONLY);
        int err = open(started.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        for (int s : signals)
            signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct rlimit limit = {file_limit, file_limit}, no_core = {0, 0};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || setrlimit(RLIMIT_CORE, &no_core) != 0)
            _exit(126);
        execve(program.c_str(), argv.data(), environ);
        _exit(127);
    }
    return started;
}

std::string text_of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Ending wait_for(const Started &started)
{
    Ending ending;
    int raw = 0;
    while (waitpid(started.pid, &raw, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(raw))
        ending.status = WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        ending.signal = WTERMSIG(raw);
    ending.err = text_of(started.err_path);
    fs::remove(started.err_path);
    return ending;
}

Ending run_to_end(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                  const std::string &in_path = "/dev/null", const std::string &out_path = "/dev/null")
{
    return wait_for(start_program(program, args, dir, in_path, out_path));
}

// The temporary files of outputs in dir: hidden names with ".tmp-".
std::vector<std::string> temp_files_in(const std::string &dir)
{
    std::vector<std::string> found;
    for (const std::string &name : names_in_dir(dir))
        if (name[0] == '.' && name.find(".tmp-") != std::string::npos)
            found.push_back(name);
    return found;
}

// The names in dir a run left (its standard error's file aside).
std::vector<std::string> names_left(const std::string &dir)
{
    std::vector<std::string> names;
    for (const std::string &name : names_in_dir(dir))
        if (name != ".stderr-of-run")
            names.push_back(name);
    return names;
}

// An MQ file of two records period seconds apart, one sounding peak.
Bytes long_sound_mq(float period)
{
    HeadFile head = default_head();
    head.values[1] = float_bits(44100.0f);
    head.values[5] = float_bits(period);
    head.values[9] = 2;
    return mq_bytes(head, {{{0.5f, 440, 0, 1}}, {{0.5f, 440, 0, 0}}});
}

// An MQ file of many records, for outputs that take a while to write.
Bytes many_records_mq(int records, int peaks)
{
    HeadFile head = default_head();
    head.values[5] = float_bits(0.01f);
    head.values[9] = static_cast<uint32_t>(records);
    MqRecordRows rows;
    for (int i = 0; i < peaks; i++)
        rows.push_back({0.1f, 100.0f * static_cast<float>(i + 1), 0, static_cast<int16_t>(i + 1)});
    return mq_bytes(head, std::vector<MqRecordRows>(static_cast<size_t>(records), rows));
}

// One partial from 0 to seconds, for a long grid.
Bytes long_partial_sdif(double seconds)
{
    SdifBuilder b = sdif_file();
    add_frame(b, 0.0, {{440, 0.5f, 0}});
    add_frame(b, seconds, {{440, 0.5f, 0}});
    return sdif_bytes(b);
}

// A chord sequence of 24 partials begun at 0 and held to a chord frame of
// none at seconds: on the grid of 10 ms, 24 rows in each of its frames.
Bytes held_chord_sdif(double seconds)
{
    SdifBuilder b = sdif_file();
    begin_frame(b, 0.0, 0, 1, "1MRK");
    add_matrix(b, std::vector<Row>(24, {440, 0.01f, 0}));
    begin_frame(b, seconds, 0, 1, "1MRK");
    add_matrix(b, {});
    return sdif_bytes(b);
}

// A small tmpfs of bytes mounted at dir/disk for one test, when the test
// runs as root; unmounted at the end.
struct SmallDisk {
    std::string path;
    bool mounted = false;
    SmallDisk(const TempDir &dir, const std::string &size)
    {
        path = dir / "disk";
        fs::create_directory(path);
        mounted = geteuid() == 0 && mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    ~SmallDisk()
    {
        if (mounted)
            umount2(path.c_str(), MNT_DETACH);
    }
};

#define REQUIRE_SMALL_DISK(disk)                                                                  \
    if (!(disk).mounted)                                                                           \
    GTEST_SKIP() << "a small tmpfs is mounted only when the test runs as root"

// Fills the file system of dir to the last byte.
void fill_disk(const std::string &dir)
{
    int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    std::vector<char> block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, block.data(), 1) > 0) {
    }
    close(fd);
}

// Stops the program at a moment when its temporary file exists, that is
// while it writes its output: it is stopped and looked at again and again
// until then. False when it ended first.
bool stop_while_writing(pid_t pid, const std::string &dir)
{
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < give_up) {
        kill(pid, SIGSTOP);
        int raw = 0;
        if (waitpid(pid, &raw, WUNTRACED) != pid || !WIFSTOPPED(raw))
            return false;
        if (!temp_files_in(dir).empty())
            return true;
        kill(pid, SIGCONT);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return false;
}

struct SignalCase {
    const char *name;
    std::string program;
    std::vector<std::string> args;   // OUT is "@OUT", the input "@IN"
    std::string input_name;
    Bytes (*input)();
};

Bytes signal_synth_input() { return long_sound_mq(3600.0f); }
Bytes signal_tracks_input() { return long_partial_sdif(1000.0); }
Bytes signal_dump_input() { return many_records_mq(100000, 20); }

std::vector<std::string> with_paths(const std::vector<std::string> &args, const std::string &in, const std::string &out)
{
    std::vector<std::string> result;
    for (const std::string &a : args)
        result.push_back(a == "@IN" ? in : a == "@OUT" ? out : a);
    return result;
}

const std::vector<SignalCase> &signal_cases()
{
    static const std::vector<SignalCase> cases = {
        {"mqsynth", MQSYNTH_BIN, {"@IN", "@OUT"}, "long.mq", signal_synth_input},
        {"mqsynth --normalize", MQSYNTH_BIN, {"--normalize", "@IN", "@OUT"}, "long.mq", signal_synth_input},
        {"sdiftracks --hop", SDIFTRACKS_BIN, {"--hop", "0.0001", "@IN", "@OUT"}, "long.sdif", signal_tracks_input},
        {"mqdump --sdif", MQDUMP_BIN, {"--sdif", "@OUT", "@IN"}, "many.mq", signal_dump_input},
        {"mqdump --svg", MQDUMP_BIN, {"--svg", "@OUT", "@IN"}, "many.mq", signal_dump_input},
        {"mqdump --html", MQDUMP_BIN, {"--html", "@OUT", "@IN"}, "many.mq", signal_dump_input},
        {"mqedit --gain", MQEDIT_BIN, {"--gain", "-3", "@IN", "@OUT"}, "many.mq", signal_dump_input},
    };
    return cases;
}

// What a run ended by sig must leave in dir: no temporary file, and no OUT
// or the old one unchanged.
void expect_ended_by_signal_leaving_nothing(const Ending &ending, int sig, const std::string &dir,
                                            const std::string &out, bool old_out)
{
    EXPECT_EQ(sig, ending.signal) << strsignal(ending.signal) << "; " << ending.err;
    EXPECT_EQ(-1, ending.status);
    EXPECT_EQ(std::vector<std::string>{}, temp_files_in(dir));
    if (old_out) {
        EXPECT_EQ((Bytes{'o', 'l', 'd'}), read_file(out));
        EXPECT_EQ(std::vector<std::string>{"out" + fs::path(out).extension().string()}, names_left(dir));
    } else {
        EXPECT_EQ(std::vector<std::string>{}, names_left(dir));
    }
}

} // namespace

// Every signal whose default action ends a process and that can be caught,
// sent while a tool writes a large output, ends the run by that signal,
// leaving no temporary file, and no OUT or the old OUT unchanged.
TEST(Signals, LeaveNoTemporaryFileAndTheOldOutputAsItWas)
{
    NoCoreFiles no_cores;
    for (const SignalCase &c : signal_cases()) {
        TempDir inputs;
        std::string in = inputs.file(c.input_name, c.input());
        for (int sig : ending_signals()) {
            for (bool old_out : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", " + strsignal(sig) + (old_out ? ", over an old OUT" : ""));
                TempDir dir;
                std::string out = dir / (c.program == MQSYNTH_BIN ? "out.wav" : "out.bin");
                if (old_out)
                    write_file(out, {'o', 'l', 'd'});
                Started started = start_program(c.program, with_paths(c.args, in, out), dir.path);
                ASSERT_LT(0, started.pid);
                ASSERT_TRUE(stop_while_writing(started.pid, dir.path));
                kill(started.pid, sig);   // delivered once it goes on
                kill(started.pid, SIGCONT);
                expect_ended_by_signal_leaving_nothing(wait_for(started), sig, dir.path, out, old_out);
            }
        }
    }
}

// An output that outgrows the limit of `ulimit -f` ends the run by the
// kernel's SIGXFSZ, its temporary file removed.
TEST(Signals, TheFileSizeLimitLeavesNoTemporaryFile)
{
    for (const SignalCase &c : signal_cases()) {
        TempDir inputs;
        std::string in = inputs.file(c.input_name, c.input());
        for (bool old_out : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (old_out ? ", over an old OUT" : ""));
            TempDir dir;
            std::string out = dir / (c.program == MQSYNTH_BIN ? "out.wav" : "out.bin");
            if (old_out)
                write_file(out, {'o', 'l', 'd'});
            Started started = start_with_file_limit(c.program, with_paths(c.args, in, out), dir.path, 1 << 16);
            ASSERT_LT(0, started.pid);
            expect_ended_by_signal_leaving_nothing(wait_for(started), SIGXFSZ, dir.path, out, old_out);
        }
    }
}

// A signal the run was started ignoring (nohup) stays ignored.
TEST(Signals, AnIgnoredSignalStaysIgnored)
{
    TempDir dir;
    std::string in = dir.file("long.mq", long_sound_mq(120.0f));
    std::string out = dir / "out.wav";
    signal(SIGHUP, SIG_IGN);
    // Spawned with SIGHUP ignored: posix_spawn keeps an ignored signal ignored
    // unless told otherwise, and start_program resets it, so run directly.
    pid_t pid = fork();
    if (pid == 0) {
        execl(MQSYNTH_BIN, MQSYNTH_BIN, in.c_str(), out.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    signal(SIGHUP, SIG_DFL);
    while (temp_files_in(dir.path).empty() && !fs::exists(out))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    kill(pid, SIGHUP);
    int raw = 0;
    waitpid(pid, &raw, 0);
    EXPECT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(0, WEXITSTATUS(raw));
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ(std::vector<std::string>{}, temp_files_in(dir.path));
}

// On a full disk every tool says why, and leaves neither a partial OUT nor a
// temporary file; an old OUT stays as it was.
TEST(FullDisk, AClearMessageAndNothingLeft)
{
    TempDir dir;
    SmallDisk disk(dir, "256k");
    REQUIRE_SMALL_DISK(disk);
    std::string many = dir.file("many.mq", many_records_mq(20000, 4));
    std::string flac_input = dir.file("long.mq", long_sound_mq(600.0f));
    std::string head = dir / "t.head";
    const std::string no_space = "No space left on device";
    struct Case {
        const char *name;
        std::string program;
        std::vector<std::string> args;
        std::string out, err;
        bool fill_first;   // the output is small: the disk is filled beforehand
    };
    const std::string d = disk.path;
    const std::vector<Case> cases = {
        {"mqdump --sdif", MQDUMP_BIN, {"--sdif", d + "/o.sdif", many}, d + "/o.sdif",
         "mqdump: " + d + "/o.sdif: write error: " + no_space + "\n", false},
        {"mqdump --svg", MQDUMP_BIN, {"--svg", d + "/o.svg", many}, d + "/o.svg",
         "mqdump: " + d + "/o.svg: write error: " + no_space + "\n", true},
        // FLAC's size is not known beforehand: the disk fills while writing.
        {"mqsynth flac", MQSYNTH_BIN, {"--bits", "16", flac_input, d + "/o.flac"}, d + "/o.flac", "", false},
        {"mqhead on a disk filled to the last byte", MQHEAD_BIN, {"--string", "1=x", d + "/o.head"}, d + "/o.head",
         "mqhead: " + d + "/o.head: write error: " + no_space + "\n", true},
    };
    for (const Case &c : cases) {
        for (bool old_out : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (old_out ? ", over an old OUT" : ""));
            for (const std::string &name : names_in_dir(d))
                fs::remove(d + "/" + name);
            if (old_out)
                write_file(c.out, {'o', 'l', 'd'});
            if (c.fill_first)
                fill_disk(d);
            Ending ending = run_to_end(c.program, c.args, dir.path);
            EXPECT_EQ(2, ending.status);
            if (!c.err.empty())
                EXPECT_EQ(c.err, ending.err);
            else
                EXPECT_NE(std::string::npos, ending.err.find(no_space)) << ending.err;
            EXPECT_EQ(std::vector<std::string>{}, temp_files_in(d));
            if (old_out)
                EXPECT_EQ((Bytes{'o', 'l', 'd'}), read_file(c.out));
            else
                EXPECT_FALSE(fs::exists(c.out));
        }
    }
}

// The converter on a full disk keeps its documented behaviour: exit status
// 1 on the frame writer's message, the MQ file left as far as it was written.
TEST(FullDisk, TheConverterStopsOnItsWriteError)
{
    TempDir dir;
    SmallDisk disk(dir, "64k");
    REQUIRE_SMALL_DISK(disk);
    SdifBuilder b = sdif_file();
    std::vector<Row> rows;
    for (int i = 0; i < 200; i++)
        rows.push_back({100.0f * static_cast<float>(i + 1), 0.01f, 0});
    for (int f = 0; f < 400; f++)
        add_frame(b, 0.01 * f, rows);
    std::string sdif = dir.file("in.sdif", sdif_bytes(b));
    std::string head = dir.file("in.head", head_bytes(default_head()));
    CliResult r = run_trackweld({sdif, head, disk.path + "/out.mq"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("file write error\n", r.err);
    EXPECT_EQ(std::string::npos, r.out.find("File conversion completed"));
    EXPECT_TRUE(fs::exists(disk.path + "/out.mq"));
}

// RBEP frames every 10 ms, one partial sounding at a time: each has five
// breakpoints, one a frame, and the next one takes a new index. The survey
// remembers every partial it has met, 1000 of them; the grid holds one.
Bytes one_partial_at_a_time_rbep()
{
    SdifBuilder b = sdif_file();
    for (int k = 0; k < 5000; k++) {
        put_text(b.bytes, "RBEP");
        put_be32(b.bytes, 8 + 4 + 4 + 16 + 6 * 8);
        put_be_double(b.bytes, 0.01 * k);
        put_be32(b.bytes, 0);   // stream
        put_be32(b.bytes, 1);   // matrices
        put_text(b.bytes, "RBEP");
        put_be32(b.bytes, 0x0008);
        put_be32(b.bytes, 1);   // rows
        put_be32(b.bytes, 6);   // columns
        for (double v : {static_cast<double>(k / 5 + 1), 440.0, 0.5, 0.0, 0.0, 0.0})
            put_be_double(b.bytes, v);
    }
    return b.bytes;
}

// The room asked of the disk for a grid counts the rows its partials'
// breakpoints span, not every partial remembered in every grid frame: a
// grid of 5000 frames, one row each, fits on a 1 MiB disk.
TEST(FreeSpace, AGridNeedsRoomForThePartialsItHolds)
{
    TempDir dir;
    SmallDisk disk(dir, "1m");
    REQUIRE_SMALL_DISK(disk);
    std::string in = dir.file("one_at_a_time.sdif", one_partial_at_a_time_rbep());
    Ending ending = run_to_end(SDIFTRACKS_BIN, {in, disk.path + "/o.sdif"}, dir.path);
    EXPECT_EQ(0, ending.status) << ending.err;
    EXPECT_EQ("", ending.err);
    ASSERT_TRUE(fs::exists(disk.path + "/o.sdif"));
    EXPECT_LT(fs::file_size(disk.path + "/o.sdif"), 1048576u);
}

// An output its file system cannot hold is refused before anything is
// written, naming both sizes; a device is never measured.
TEST(FreeSpace, AnOutputLargerThanTheFreeSpaceIsRefused)
{
    TempDir dir;
    SmallDisk disk(dir, "1m");
    REQUIRE_SMALL_DISK(disk);
    std::string longer = dir.file("long.mq", long_sound_mq(60.0f));   // 60 s: 10.6 MB of floats
    std::string grid = dir.file("long.sdif", long_partial_sdif(1000.0));
    std::string chords = dir.file("chords.sdif", held_chord_sdif(100.0));   // 4.2 MB on its grid
    struct Case {
        const char *name;
        std::string program;
        std::vector<std::string> args;
        std::string prefix;
    };
    const std::string d = disk.path;
    const std::vector<Case> cases = {
        {"mqsynth", MQSYNTH_BIN, {longer, d + "/o.wav"}, "mqsynth: " + d + "/o.wav: the output would take "},
        {"mqsynth --normalize", MQSYNTH_BIN, {"--normalize", longer, d + "/o.wav"},
         "mqsynth: " + d + "/o.wav: the output would take "},
        {"sdiftracks --hop", SDIFTRACKS_BIN, {"--hop", "0.001", grid, d + "/o.sdif"},
         "sdiftracks: " + d + "/o.sdif: the output would take "},
        {"sdiftracks chord sequence", SDIFTRACKS_BIN, {chords, d + "/o.sdif"},
         "sdiftracks: " + d + "/o.sdif: the output would take "},
        {"mqanalyze", MQANALYZE_BIN, {"--resolution", "60", SPEECH_WAV, d + "/o.sdif"}, "mqanalyze: " + d + "/o.sdif: the output would take "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ending ending = run_to_end(c.program, c.args, dir.path);
        EXPECT_EQ(2, ending.status);
        EXPECT_EQ(0u, ending.err.rfind(c.prefix, 0)) << ending.err;
        EXPECT_NE(std::string::npos, ending.err.find(" bytes, and its file system has ")) << ending.err;
        EXPECT_NE(std::string::npos, ending.err.find(" free\n")) << ending.err;
        EXPECT_EQ(std::vector<std::string>{}, names_in_dir(d));   // nothing was written
    }
    // The exact figures: 60 s of float samples and the header's room, against
    // the whole of an empty 1 MiB disk.
    Ending ending = run_to_end(MQSYNTH_BIN, {longer, d + "/o.wav"}, dir.path);
    double samples = 1 * (60.0 * 44100 + 1);
    char expected[200];
    std::snprintf(expected, sizeof expected, "the output would take %.0f bytes, and its file system has 1048576 free\n",
                  samples * 4 + 4096);
    EXPECT_NE(std::string::npos, ending.err.find(expected)) << ending.err;

    // mqanalyze counts --max-peaks rows in every frame: 556 frames of 2.78 s
    // of speech, and the SDIF file's frame and matrix headers.
    ending = run_to_end(MQANALYZE_BIN, {"--max-peaks", "7000", SPEECH_WAV, d + "/o.sdif"}, dir.path);
    std::snprintf(expected, sizeof expected, "the output would take %.0f bytes, and its file system has 1048576 free\n",
                  16 + 556 * (40 + 16 * 7000.0));
    EXPECT_NE(std::string::npos, ending.err.find(expected)) << ending.err;
    ending = run_to_end(MQANALYZE_BIN, {"--max-peaks", "10", SPEECH_WAV, d + "/o.sdif"}, dir.path);
    EXPECT_EQ(0, ending.status) << ending.err;
    fs::remove(d + "/o.sdif");
    // A sound whose header gives no length is not estimated: 120 frames of
    // 7000 rows would take 13 MB, and the 2 peaks a frame it holds fit.
    ending = run_to_end(MQANALYZE_BIN, {"--max-peaks", "7000", STREAMED_FLAC, d + "/o.sdif"}, dir.path);
    EXPECT_EQ(0, ending.status) << ending.err;
    fs::remove(d + "/o.sdif");

    // What fits is written.
    std::string shorter = dir.file("short.mq", long_sound_mq(1.0f));
    ending = run_to_end(MQSYNTH_BIN, {shorter, d + "/o.wav"}, dir.path);
    EXPECT_EQ(0, ending.status) << ending.err;
    EXPECT_TRUE(fs::exists(d + "/o.wav"));
    // A device is not measured: a link to /dev/null on the small disk takes
    // the whole sound.
    fs::remove(d + "/o.wav");
    fs::create_symlink("/dev/null", d + "/null.wav");
    ending = run_to_end(MQSYNTH_BIN, {longer, d + "/null.wav"}, dir.path);
    EXPECT_EQ(0, ending.status) << ending.err;
    EXPECT_TRUE(fs::is_symlink(d + "/null.wav"));
}

// Names of 255 bytes, the longest a directory takes, are written by every
// tool: the temporary name is cut to fit.
TEST(OutputNames, TheLongestNameIsWrittenByEveryTool)
{
    TempDir dir;
    std::string mq = WORKED_MQ, sdif = WORKED_SDIF;
    auto name_of_length = [](size_t length, const std::string &ext) {
        return std::string(length - ext.size(), 'n') + ext;
    };
    struct Case {
        const char *name;
        std::string program;
        std::string ext;
        std::vector<std::string> args;   // OUT is "@OUT"
    };
    const std::vector<Case> cases = {
        {"mqsynth", MQSYNTH_BIN, ".wav", {mq, "@OUT"}},
        {"sdiftracks", SDIFTRACKS_BIN, ".sdif", {sdif, "@OUT"}},
        {"mqdump --sdif", MQDUMP_BIN, ".sdif", {"--sdif", "@OUT", mq}},
        {"mqdump --svg", MQDUMP_BIN, ".svg", {"--svg", "@OUT", mq}},
        {"mqhead", MQHEAD_BIN, ".head", {"--string", "1=x", "@OUT"}},
    };
    for (const Case &c : cases) {
        for (size_t length : {244, 250, 255}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(length) + " bytes");
            std::string out = dir / name_of_length(length, c.ext);
            Ending ending = run_to_end(c.program, with_paths(c.args, "", out), dir.path);
            EXPECT_EQ(0, ending.status) << ending.err;
            EXPECT_TRUE(fs::exists(out));
            EXPECT_EQ(std::vector<std::string>{}, temp_files_in(dir.path));
            fs::remove(out);
        }
    }
}

// An output in a folder that does not exist: each tool names the output and
// what it could not make of it, with the system's reason, and leaves nothing;
// the converter keeps its own fixed text.
TEST(OutputNames, AMissingFolderIsNamedWithWhatCouldNotBeMade)
{
    TempDir dir;
    const std::string mq = WORKED_MQ, sdif = WORKED_SDIF, wav = FIXTURE_DIR "/mqanalyze/pluck.wav";
    const std::string head = FIXTURE_DIR "/mqsynth/hetro.head";
    struct Case {
        const char *name;
        std::string program;
        std::vector<std::string> args;   // OUT is "@OUT"
        std::string kind;                // what the message says could not be made
    };
    const std::vector<Case> cases = {
        {"mqdump --svg", MQDUMP_BIN, {"--svg", "@OUT", mq}, "the SVG picture"},
        {"mqdump --sdif", MQDUMP_BIN, {"--sdif", "@OUT", mq}, "the SDIF file"},
        {"mqdump --html", MQDUMP_BIN, {"--html", "@OUT", mq}, "the page"},
        {"mqhead", MQHEAD_BIN, {"--string", "1=x", "@OUT"}, "the head file"},
        {"sdiftracks", SDIFTRACKS_BIN, {sdif, "@OUT"}, "the SDIF file"},
        {"mqanalyze", MQANALYZE_BIN, {"--resolution", "60", wav, "@OUT"}, "the SDIF file"},
        {"mqsynth", MQSYNTH_BIN, {mq, "@OUT.wav"}, "the sound file"},
        {"mqedit", MQEDIT_BIN, {mq, "@OUT"}, "the MQ file"},
    };
    const std::string out = dir / "none/out";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        for (std::string &a : args)
            if (a.compare(0, 4, "@OUT") == 0)
                a = out + a.substr(4);
        const std::string named = c.args.back() == "@OUT.wav" ? out + ".wav" : out;
        Ending ending = run_to_end(c.program, args, dir.path);
        EXPECT_EQ(2, ending.status);
        const std::string tool = c.name;
        EXPECT_EQ(tool.substr(0, tool.find(' ')) + ": " + named + ": cannot create " + c.kind +
                      ": No such file or directory\n",
                  ending.err);
        EXPECT_EQ(std::vector<std::string>{}, temp_files_in(dir.path));
    }
    Ending converter = run_to_end(TRACKWELD_BIN, {sdif, head, out}, dir.path);
    EXPECT_EQ(1, converter.status);
    EXPECT_EQ("\nunable to open outfile " + out, converter.err);
}

// The same fault of an input is told in the same words by every tool that
// reads MQ files: "TOOL: IN: " and the system's reason for a file that
// cannot be opened, or what is wrong with its header.
TEST(InputNames, EveryMqReaderTellsTheSameFaultAlike)
{
    TempDir dir;
    const std::string missing = dir / "nope.mq", cut = dir / "cut.mq";
    write_file(cut, {'a', 0, 'b'});
    struct Case {
        const char *tool;
        std::string program;
        std::vector<std::string> args;   // IN is "@IN"
    };
    const std::vector<Case> cases = {
        {"mqdump", MQDUMP_BIN, {"@IN"}},
        {"mqdump", MQDUMP_BIN, {"--check", "@IN"}},
        {"mqsynth", MQSYNTH_BIN, {"@IN", dir / "o.wav"}},
        {"mqedit", MQEDIT_BIN, {"@IN", dir / "o.mq"}},
        {"mqhead", MQHEAD_BIN, {"--from", "@IN", dir / "o.head"}},
    };
    const struct {
        std::string in, fault;
    } inputs[] = {
        {missing, "No such file or directory"},
        {cut, "not readable as an MQ file: header: the file ends inside string 2"},
    };
    for (const Case &c : cases) {
        for (const auto &input : inputs) {
            SCOPED_TRACE(std::string(c.tool) + " " + input.in);
            std::vector<std::string> args = c.args;
            for (std::string &a : args)
                if (a == "@IN")
                    a = input.in;
            Ending ending = run_to_end(c.program, args, dir.path);
            EXPECT_EQ(2, ending.status);
            EXPECT_EQ(std::string(c.tool) + ": " + input.in + ": " + input.fault + "\n", ending.err);
        }
    }
    EXPECT_FALSE(fs::exists(dir / "o.wav") || fs::exists(dir / "o.mq") || fs::exists(dir / "o.head"));
}

// A file replaced keeps its permissions, as cp keeps them.
TEST(OutputNames, AReplacedFileKeepsItsMode)
{
    TempDir dir;
    struct Case {
        const char *name;
        std::string program;
        std::string out;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"mqsynth", MQSYNTH_BIN, dir / "o.wav", {WORKED_MQ, dir / "o.wav"}},
        {"mqsynth --normalize", MQSYNTH_BIN, dir / "n.wav", {"--normalize", WORKED_MQ, dir / "n.wav"}},
        {"sdiftracks", SDIFTRACKS_BIN, dir / "o.sdif", {WORKED_SDIF, dir / "o.sdif"}},
        {"mqdump --sdif", MQDUMP_BIN, dir / "d.sdif", {"--sdif", dir / "d.sdif", WORKED_MQ}},
        {"mqdump --svg", MQDUMP_BIN, dir / "o.svg", {"--svg", dir / "o.svg", WORKED_MQ}},
        {"mqhead", MQHEAD_BIN, dir / "o.head", {"--string", "1=x", dir / "o.head"}},
    };
    for (const Case &c : cases) {
        for (mode_t mode : {0600, 0640, 0755}) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
            write_file(c.out, {'o', 'l', 'd'});
            chmod(c.out.c_str(), mode);
            Ending ending = run_to_end(c.program, c.args, dir.path);
            EXPECT_EQ(0, ending.status) << ending.err;
            struct stat st;
            ASSERT_EQ(0, stat(c.out.c_str(), &st));
            EXPECT_EQ(mode, st.st_mode & 07777);
            EXPECT_NE((Bytes{'o', 'l', 'd'}), read_file(c.out));
        }
    }
}

// The forms that read their input once read a pipe; those that read it
// twice say so.
TEST(Pipes, ReadOnceFormsReadAPipeAndTwicePassFormsSaySo)
{
    TempDir dir;
    // Runs program with bytes fed through a pipe as its standard input.
    auto through_pipe = [&](const Bytes &bytes, const std::string &program, const std::vector<std::string> &args,
                            const std::string &out_path) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return Ending();
        Started started = start_program(program, args, dir.path, "", out_path, ends[0]);
        close(ends[0]);
        signal(SIGPIPE, SIG_IGN);   // a program that refuses the pipe reads nothing
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = write(ends[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        close(ends[1]);
        return wait_for(started);
    };
    Bytes mq = read_file(WORKED_MQ);
    const std::string stats_out = dir / "stats.txt";
    for (const std::vector<std::string> &form :
         std::vector<std::vector<std::string>>{{"--stats"}, {"--csv"}, {"--json"}, {"--header"}, {}}) {
        std::vector<std::string> args = form;
        args.push_back("/dev/stdin");
        SCOPED_TRACE(args[0]);
        Ending piped = through_pipe(mq, MQDUMP_BIN, args, stats_out);
        EXPECT_EQ(0, piped.status) << piped.err;
        std::vector<std::string> on_file = form;
        on_file.push_back("/dev/stdin");
        Ending direct = run_to_end(MQDUMP_BIN, on_file, dir.path, WORKED_MQ, dir / "direct.txt");
        EXPECT_EQ(text_of(dir / "direct.txt"), text_of(stats_out));
    }
    Ending sdif = through_pipe(mq, MQDUMP_BIN, {"--sdif", dir / "p.sdif", "/dev/stdin"}, "/dev/null");
    EXPECT_EQ(0, sdif.status) << sdif.err;
    run_to_end(MQDUMP_BIN, {"--sdif", dir / "f.sdif", WORKED_MQ}, dir.path);
    EXPECT_EQ(read_file(dir / "f.sdif"), read_file(dir / "p.sdif"));
    Ending head = through_pipe(mq, MQHEAD_BIN, {"--from", "/dev/stdin", dir / "p.head"}, "/dev/null");
    EXPECT_EQ(0, head.status) << head.err;

    struct Refusal {
        std::string program;
        std::vector<std::string> args;
        Bytes input;
        std::string err;
    };
    const std::vector<Refusal> refusals = {
        {MQDUMP_BIN, {"--check", "/dev/stdin"}, mq,
         "mqdump: /dev/stdin: --check reads the file twice: give a file, not a pipe\n"},
        {MQDUMP_BIN, {"--svg", dir / "p.svg", "/dev/stdin"}, mq,
         "mqdump: /dev/stdin: --svg reads the file twice: give a file, not a pipe\n"},
        {MQDUMP_BIN, {"--html", dir / "p.html", "/dev/stdin"}, mq,
         "mqdump: /dev/stdin: --html reads the file twice: give a file, not a pipe\n"},
        {MQDUMP_BIN, {"--frames", "1:2", "/dev/stdin"}, mq,
         "mqdump: /dev/stdin: --frames reads the file twice: give a file, not a pipe\n"},
        {MQSYNTH_BIN, {"/dev/stdin", dir / "p.wav"}, mq,
         "mqsynth: /dev/stdin: mqsynth reads the MQ file twice: give a file, not a pipe\n"},
        {SDIFTRACKS_BIN, {"/dev/stdin", dir / "p2.sdif"}, read_file(WORKED_SDIF),
         "sdiftracks: /dev/stdin: not a regular file (sdiftracks reads its input twice)\n"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.err);
        Ending ending = through_pipe(r.input, r.program, r.args, "/dev/null");
        EXPECT_EQ(2, ending.status);
        EXPECT_EQ(r.err, ending.err);
    }
    EXPECT_FALSE(fs::exists(dir / "p.svg"));
    EXPECT_FALSE(fs::exists(dir / "p.html"));
    EXPECT_FALSE(fs::exists(dir / "p.wav"));
    EXPECT_FALSE(fs::exists(dir / "p2.sdif"));
}

// A file cut inside a frame header, after its four signature bytes: the
// output and standard output are those of the file cut at that frame's
// start, and the run fails after its summary naming the frame. Cut one to
// three bytes into the signature, the data ends without a word, as at the
// frame's start.
TEST(ConverterMends, AFileCutInsideAFrameHeaderFailsAfterItsSummary)
{
    TempDir dir;
    // Frames of streams 0, 1, 0, 0: the second is skipped, and still counts.
    SdifBuilder b = sdif_file();
    add_frame(b, 0.01, {{100, 0.5f, 0}, {200, 0.25f, 0}});
    size_t skipped_start = b.bytes.size();
    add_frame(b, 0.02, {{300, 0.5f, 0}}, 1);
    size_t third_start = b.bytes.size();
    add_frame(b, 0.03, {{100, 0.5f, 0}, {210, 0.25f, 0}});
    size_t fourth_start = b.bytes.size();
    add_frame(b, 0.04, {{110, 0.5f, 0}});
    Bytes whole = sdif_bytes(b);
    std::string head = dir.file("in.head", head_bytes(default_head()));
    const std::string skip_warning = "\nWARNING: multiple stream IDs found - skipping";

    struct Cut {
        size_t frame_start;
        int frame;                   // the frame's 1-based ordinal
        std::string warnings_before; // standard error before the message
    };
    for (const Cut &cut : {Cut{skipped_start, 2, ""}, Cut{third_start, 3, skip_warning},
                           Cut{fourth_start, 4, skip_warning}}) {
        // Today's run, on the file cut at the frame's start, under the same
        // names, since standard output names the files.
        std::string at_start =
            dir.file("cut.sdif", Bytes(whole.begin(), whole.begin() + static_cast<long>(cut.frame_start)));
        CliResult today = run_trackweld({at_start, head, dir / "cut.mq"});
        ASSERT_EQ(0, today.status) << today.err;
        Bytes today_mq = read_file(dir / "cut.mq");
        for (size_t into = 1; into < 24; into++) {
            SCOPED_TRACE("frame " + std::to_string(cut.frame) + ", " + std::to_string(into) + " bytes into its header");
            std::string cut_path =
                dir.file("cut.sdif", Bytes(whole.begin(), whole.begin() + static_cast<long>(cut.frame_start + into)));
            fs::remove(dir / "cut.mq");
            CliResult r = run_trackweld({cut_path, head, dir / "cut.mq"});
            EXPECT_EQ(today.out, r.out);
            EXPECT_EQ(today_mq, read_file(dir / "cut.mq"));
            if (into < 4) {
                EXPECT_EQ(0, r.status);
                EXPECT_EQ(cut.warnings_before, r.err);
            } else {
                EXPECT_EQ(1, r.status);
                EXPECT_EQ(cut.warnings_before + "\nincomplete SDIF file: it ends inside the header of frame " +
                              std::to_string(cut.frame),
                          r.err);
            }
        }
    }
    // Whole frames to the end: no message.
    std::string all = dir.file("all.sdif", whole);
    CliResult r = run_trackweld({all, head, dir / "all.mq"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(skip_warning, r.err);
}

// A standard output that cannot be written fails the run once the MQ file is
// complete; the MQ file is the one a run with a good standard output writes.
TEST(ConverterMends, ALostRunSummaryFailsTheRun)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    TempDir dir;
    std::string sdif = dir.file("in.sdif", multi_stream_sample());
    std::string head = dir.file("in.head", head_bytes(default_head()));
    CliResult good = run_trackweld({sdif, head, dir / "good.mq"});
    ASSERT_EQ(0, good.status);
    setenv("SOURCE_DATE_EPOCH", "0", 1);
    Ending lost = run_to_end(TRACKWELD_BIN, {sdif, head, dir / "lost.mq"}, dir.path, "/dev/null", "/dev/full");
    unsetenv("SOURCE_DATE_EPOCH");
    EXPECT_EQ(1, lost.status);
    EXPECT_EQ(good.err + "\nwrite error on standard output", lost.err);
    EXPECT_EQ(read_file(dir / "good.mq"), read_file(dir / "lost.mq"));

    // --help on a full standard output fails without a word, as before.
    lost = run_to_end(TRACKWELD_BIN, {"--help"}, dir.path, "/dev/null", "/dev/full");
    EXPECT_EQ(1, lost.status);
    EXPECT_EQ("", lost.err);
}

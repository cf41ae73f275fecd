// The converter at the command line: messages, streams, exit statuses and
// the bytes of the MQ file, on small fixtures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_runner.h"
#include "support/fixture_builder.h"
#include "support/mq_records.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs the converter on small SDIF files and checks what comes back: exit status, standard output,
// standard error and the bytes of the output. A Workspace writes the inputs into its own temporary
// directory, its run starts the converter on them, and output and records read the result back.
// Expected standard output is put together in the order of printing: BANNER, the input names added
// by opening, warnings from the frame loop, then summary. Where these texts are compared whole,
// changing one character of a message means changing it here too.
const std::string BANNER = "\nTRACKWELD: convert sdif 1TRC data to HARMOVA MQ data file\n";
const std::string USAGE = "\nusage: [-s] trackweld infile.sdif headfile.head outfile.mq\n"
                          "        -s   : apply 16bit rescaling amplitude factor (32767)";

// A test directory holding in.sdif and in.head; out.mq is the output path.
struct Workspace {
    // tmp has to stay first: members are initialised in order of declaration, dir copies tmp.path,
    // and the paths after it are built on dir.
    TempDir tmp;
    std::string dir = tmp.path;
    std::string sdif = dir + "/in.sdif";
    std::string head = dir + "/in.head";
    std::string out = dir + "/out.mq";
    // Kept after the constructor has written it, because the header length of an output is worked
    // out from it. A test that writes another head file over the one on disk can't rely on records
    // or output offsets taken from this member.
    HeadFile head_file = default_head();

    // Writes the two inputs but not out, so a test can tell from the existence of out whether the
    // converter got as far as making it.
    explicit Workspace(const Bytes &sdif_bytes)
    {
        write_file(sdif, sdif_bytes);
        write_file(head, head_bytes(head_file));
    }
    explicit Workspace(SdifBuilder b) : Workspace(sdif_bytes(b)) {}

    // The three names go after the flags, since a flag that follows them is ignored. out is read
    // at the time of the call, so a test may change it after construction.
    CliResult run(std::vector<std::string> flags = {}, const std::vector<std::string> &env = {}) const
    {
        flags.insert(flags.end(), {sdif, head, out});
        return run_trackweld(flags, env);
    }
    Bytes output() const { return read_file(out); }
    std::vector<FrameRecord> records() const { return frame_records(output(), mq_header_length(head_file)); }
    // Standard output of a run that has accepted both inputs. The names are printed before the
    // output is opened, so a refused output still shows them, while a refused SDIF or head file
    // leaves BANNER alone.
    std::string opening() const { return BANNER + "\nINFILE = " + sdif + "\nHEADFILE = " + head + "\n"; }
};

// Each piece begins with its own newline and the last line has none after it, so the parts join
// without separators and the result must be the very end of standard output.
std::string summary(const std::string &maxamp_line, const std::string &freq_line, const std::string &fft_line,
                    bool rescaled = false)
{
    return std::string(rescaled ? "\nUsed 16bit rescaling:" : "\nNo rescaling used:") + maxamp_line + freq_line +
           fft_line + "\nFile conversion completed";
}

// The worked matching example as a file: 100, 200, 300 Hz, then 101, 250,
// 305 Hz twice, 10 ms apart.
SdifBuilder worked_example()
{
    SdifBuilder b = sdif_file();
    // The amplitudes of a frame add up to 0.5 + 0.25 + 0.125 = 0.875, which is the maxamp the
    // tests expect; the sum is the same in the three frames, so the first one is reported.
    add_frame(b, 0.01, {{100, 0.5f, 0}, {200, 0.25f, 0}, {300, 0.125f, 0}});
    add_frame(b, 0.02, {{101, 0.5f, 0}, {250, 0.25f, 0}, {305, 0.125f, 0}});
    add_frame(b, 0.03, {{101, 0.5f, 0}, {250, 0.25f, 0}, {305, 0.125f, 0}});
    return b;
}

// A file whose first frame has the given signature and one matrix of the
// same signature, holding one row of values of data_type bytes.
Bytes first_frame_of_type(const char *signature, int32_t data_type = 4)
{
    SdifBuilder b = sdif_file();
    begin_frame(b, 0.0, 0, 1, signature);
    put_text(b.bytes, signature);
    put_be32(b.bytes, data_type);
    put_be32(b.bytes, 1);
    put_be32(b.bytes, 4);
    // One 1TRC row: index, frequency, amplitude, phase. Four values take 16 or 32 bytes, both
    // multiples of 8, so the matrix needs no padding in either data type.
    for (double v : {1.0, 440.0, 0.5, 0.0}) {
        if (data_type == 8)
            put_be_double(b.bytes, v);
        else
            put_be_float(b.bytes, static_cast<float>(v));
    }
    // A good frame follows, so a converter that merely passed over the first one would finish with
    // status 0 and the test would notice.
    add_frame(b, 0.01, {{100, 0.5f, 0}});
    return sdif_bytes(b);
}

// A frame of stream 0, then a frame of stream 1 whose size field says size.
Bytes skipped_frame_of_size(int32_t size)
{
    SdifBuilder b = sdif_file();
    add_frame(b, 0.01, {{100, 0.5f, 0}});
    // The length of the file so far is the offset at which the second frame will begin.
    size_t second = sdif_bytes(b).size();
    begin_frame(b, 0.02, 1, 0);
    Bytes bytes = sdif_bytes(b);
    Bytes field;
    put_be32(field, size);
    // The size field comes after the four signature bytes, hence second + 4. Only this field is
    // changed; the frame behind it stays as it was built.
    std::copy(field.begin(), field.end(), bytes.begin() + static_cast<long>(second + 4));
    return bytes;
}

// One frame of two rows whose matrix header claims rows rows.
Bytes with_row_count(int32_t rows)
{
    SdifBuilder b = sdif_file();
    add_frame(b, 0.01, {{100, 0.5f, 0}, {200, 0.5f, 0}});
    Bytes bytes = sdif_bytes(b);
    Bytes count;
    put_be32(count, rows);
    // Counted from the end: two rows of four 4-byte floats are 32 bytes, and before them stand the
    // row count and the column count, 4 bytes each. The row count therefore starts 40 bytes before
    // the end.
    std::copy(count.begin(), count.end(), bytes.end() - 2 * 16 - 8);
    return bytes;
}

// A run that ended on one of the messages of a failed write.
bool is_write_failure(const CliResult &r)
{
    // One of the failure messages goes to standard output, after whatever was printed before it,
    // so it is looked for as a suffix and standard error must then be empty. The size test comes
    // first because the subtraction would wrap on a shorter string and compare would throw.
    const std::string framelen_failure = "file write error\n";
    if (r.out.size() >= framelen_failure.size() &&
        r.out.compare(r.out.size() - framelen_failure.size(), framelen_failure.size(), framelen_failure) == 0)
        return r.err.empty();
    // These go to standard error and have to be the whole of it; a warning printed before one of
    // them would make the run count as something else.
    for (const char *message : {"file write error\n", "\nunable to rewind outfile to update header",
                                "\nerror updating outfile header data", "\nunable to rewind to end of outfile",
                                "\nerror writing header data to outfile"})
        if (r.err == message)
            return true;
    return false;
}

} // namespace

// Without arguments the usage comes without the banner; in the other cases the banner comes first.
// Flags are taken off before the names are counted, so three -s leave no names. An unknown flag is
// reported on standard output with standard error empty, and a lone dash is treated as a flag, not
// as a name.
TEST(CommandLine, UsageErrors)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string out, err;
    };
    std::vector<Case> cases = {
        {"no arguments", {}, USAGE, "\nTRACKWELD: insufficient arguments"},
        {"-s and two names", {"-s", "a", "b"}, BANNER + USAGE, "\nTRACKWELD: insufficient arguments"},
        {"three -s flags", {"-s", "-s", "-s"}, BANNER + USAGE, "\nTRACKWELD: insufficient arguments"},
        {"unknown flag", {"-x", "a.sdif", "b.head", "c.mq"}, BANNER + "\nunrecognized flag option -x" + USAGE, ""},
        {"lone dash", {"-", "a.sdif", "b.head", "c.mq"}, BANNER + "\nunrecognized flag option -" + USAGE, ""},
    };
    for (const Case &c : cases) {
        CliResult r = run_trackweld(c.args);
        EXPECT_EQ(1, r.status) << c.name;
        EXPECT_EQ(c.out, r.out) << c.name;
        EXPECT_EQ(c.err, r.err) << c.name;
    }
}

// Flags are read only up to the first name, so the trailing -s changes nothing, and a flag is
// known by its first letter, so -sanything works as -s. The scaled maximum of 4096 is 0.5 times
// 8192, the same ratio that turns 1.0 into 8192 in FrequencyOverlapRowsAreDropped.
TEST(CommandLine, FlagAfterTheNamesIsIgnoredAndSuffixedFlagRescales)
{
    SdifBuilder b = sdif_file();
    add_frame(b, 0.01, {{100, 0.5f, 0}});
    Workspace w(b);
    CliResult plain = run_trackweld({w.sdif, w.head, w.out, "-s"});
    EXPECT_EQ(0, plain.status);
    EXPECT_NE(std::string::npos, plain.out.find("\nNo rescaling used:\nmaxamp = 0.5000 in frame 1"));
    CliResult scaled = w.run({"-sanything"});
    EXPECT_EQ(0, scaled.status);
    EXPECT_NE(std::string::npos, scaled.out.find("\nUsed 16bit rescaling:\nmaxamp = 4096.0000 in frame 1"));
}

TEST(Opening, InputFailures)
{
    SdifBuilder good = sdif_file();
    Bytes obsolete = sdif_file(8, 2, 1).bytes;
    struct Case {
        const char *name;
        Bytes sdif;
        bool remove_sdif, remove_head;
        Bytes head;   // used when not empty
        std::string err_after_path;
    };
    std::vector<Case> cases = {
        {"missing sdif", {}, true, false, {}, ": No such file or directory\n"},
        {"not sdif", {'R', 'I', 'F', 'F'}, false, false, {}, ": Bad SDIF header\n"},
        {"obsolete", obsolete, false, false, {}, ": Obsolete SDIF file from an old version of SDIF\n"},
    };
    for (const Case &c : cases) {
        Workspace w(c.sdif);
        // The Workspace has already written the file, so the missing input is made by taking it
        // away again.
        if (c.remove_sdif)
            fs::remove(w.sdif);
        CliResult r = w.run();
        EXPECT_EQ(1, r.status) << c.name;
        EXPECT_EQ(BANNER, r.out) << c.name;
        EXPECT_EQ("\nCouldn't open " + w.sdif + c.err_after_path, r.err) << c.name;
        EXPECT_FALSE(fs::exists(w.out)) << c.name;
    }

    Workspace missing_head(good.bytes);
    fs::remove(missing_head.head);
    CliResult r = missing_head.run();
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("\nunable to open header file " + missing_head.head, r.err);
    EXPECT_FALSE(fs::exists(missing_head.out));

    Workspace short_head(good.bytes);
    Bytes head = head_bytes(short_head.head_file);
    // One byte short of a whole head file, which must fail as a read error and not be accepted
    // with a partly filled last value.
    head.pop_back();
    write_file(short_head.head, head);
    r = short_head.run();
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("\nerror reading headfile", r.err);
    EXPECT_FALSE(fs::exists(short_head.out));

    // A sound file or an SDIF file named as the head file, told by the MQ
    // reader's tests of a file's first bytes, is refused before the output
    // is made; a head file whose first string only begins so reads.
    const Bytes wave = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0};
    const Bytes flac = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34, 0, 0, 0, 0, 0, 0, 0, 0};
    struct HeadCase {
        const char *name;
        Bytes head;
        const char *reason;   // null when the head file reads
    };
    std::vector<HeadCase> heads = {
        {"wave", wave, "this is a sound file"},
        {"flac", flac, "this is a sound file"},
        {"sdif", good.bytes, "this is an SDIF file"},
    };
    // Texts that share a sound or SDIF file's first letters but not the rest of its opening. In a
    // WAVE file the second tag stands at offset 8, while in the first of these strings WAVE starts
    // at offset 12. A null reason marks them as files that must convert.
    for (const char *first : {"RIFF take 1 WAVE", "SDIF analysis", "fLaC"}) {
        HeadFile h = default_head();
        h.strings[0] = first;
        heads.push_back({first, head_bytes(h), nullptr});
    }
    for (const HeadCase &c : heads) {
        Workspace w(good.bytes);
        write_file(w.head, c.head);
        r = w.run();
        if (c.reason == nullptr) {
            EXPECT_EQ(0, r.status) << c.name << ": " << r.err;
            EXPECT_EQ("", r.err) << c.name;
            continue;
        }
        EXPECT_EQ(1, r.status) << c.name;
        EXPECT_EQ(BANNER, r.out) << c.name;
        EXPECT_EQ("\nerror reading headfile\n" + w.head + ": " + c.reason + ", not a head file (mqhead writes one)",
                  r.err)
            << c.name;
        EXPECT_FALSE(fs::exists(w.out)) << c.name;
    }

    Workspace no_dir(good.bytes);
    // Changed after construction, so the inputs are in place and only the output's directory is
    // missing. The failure then belongs to opening the output, not to reading an input.
    no_dir.out = no_dir.dir + "/missing/out.mq";
    r = no_dir.run();
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("\nunable to open outfile " + no_dir.out, r.err);
}

TEST(Opening, OutputThatIsAnInputIsRefused)
{
    Workspace w(worked_example());
    // Copies taken before the runs, to compare at the end: a refusal that came after the output
    // had been opened for writing would already have emptied the input.
    Bytes sdif = read_file(w.sdif);
    Bytes head = read_file(w.head);
    std::string link = w.dir + "/link.mq";
    std::string hard = w.dir + "/hard.mq";
    // Neither link's name equals an input's name, so comparing path strings would let both
    // through. The symbolic link covers a name that has to be followed, the hard link a second
    // name with nothing to follow.
    fs::create_symlink(w.sdif, link);
    fs::create_hard_link(w.head, hard);
    struct Case {
        std::string out, same_as;
    };
    for (const Case &c : {Case{w.sdif, w.sdif}, Case{w.head, w.head}, Case{link, w.sdif}, Case{hard, w.head}}) {
        CliResult r = run_trackweld({w.sdif, w.head, c.out});
        EXPECT_EQ(1, r.status) << c.out;
        // The message gives the output as typed and the input it collides with, so for a link the
        // two paths differ.
        EXPECT_EQ("\nunable to open outfile " + c.out + ": same file as " + c.same_as, r.err) << c.out;
        EXPECT_EQ(w.opening(), r.out) << c.out;
    }
    EXPECT_EQ(sdif, read_file(w.sdif));
    EXPECT_EQ(head, read_file(w.head));
}

TEST(Opening, OutputThatIsNotARegularFileIsRefused)
{
    Workspace w(worked_example());
    std::string fifo = w.dir + "/fifo.mq";
    std::string link = w.dir + "/link.mq";
    std::string dir = w.dir + "/dir.mq";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // A link to the FIFO has to be refused like the FIFO itself, which shows that the kind of file
    // is taken from what the link leads to.
    fs::create_symlink(fifo, link);
    fs::create_directory(dir);
    // A reader holds the FIFO open, so that a converter that wrongly opened
    // it would fail instead of waiting forever for one.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // O_NONBLOCK also lets this open return at once although the FIFO has no writer yet; a plain
    // open for reading would wait here.
    ASSERT_GE(reader, 0);
    for (const std::string &out : {fifo, link, dir}) {
        CliResult r = run_trackweld({w.sdif, w.head, out});
        EXPECT_EQ(1, r.status) << out;
        EXPECT_EQ("\nunable to open outfile " + out + ": not a regular file", r.err) << out;
        EXPECT_EQ(w.opening(), r.out) << out;
    }
    char byte;
    // With no writer and no data, read reports end of file as 0. A byte left in the FIFO would
    // make it 1.
    EXPECT_EQ(0, read(reader, &byte, 1)) << "nothing was written to the FIFO";
    close(reader);
}

namespace {

// What a terminal given as the output receives: the bytes read from the
// other end of a pseudo-terminal set raw, so that they pass unchanged, read
// on a thread while the converter writes, until expected bytes came or
// nothing came for two seconds.
struct TerminalOutput {
    int master = -1, terminal = -1;   // terminal: held open, so that it stays raw
    std::string name;
    // Filled by the reader thread without a lock, so it may be looked at only after
    // close_terminal_output has joined that thread.
    Bytes got;
    // Has to be joined before the struct is destroyed, since destroying a joinable std::thread
    // ends the whole program.
    std::thread reader;
};

// On false some descriptors may already be open, so close_terminal_output must be called whatever
// this returns. The thread keeps the pointer t, so the struct must stay where it is until the
// thread is joined.
bool open_terminal_output(TerminalOutput *t, size_t expected)
{
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    t->master = posix_openpt(O_RDWR | O_NOCTTY);
    if (t->master < 0 || grantpt(t->master) != 0 || unlockpt(t->master) != 0 || ptsname(t->master) == nullptr)
        return false;
    // ptsname returns a buffer that a later call may overwrite, so the name is copied into the
    // string.
    t->name = ptsname(t->master);
    t->terminal = open(t->name.c_str(), O_RDWR | O_NOCTTY);
    struct termios raw;
    if (t->terminal < 0 || tcgetattr(t->terminal, &raw) != 0)
        return false;
    // In its usual mode a terminal rewrites output, for instance a byte 10 into 13 and 10, which
    // would spoil binary data. Raw mode turns that off.
    cfmakeraw(&raw);
    if (tcsetattr(t->terminal, TCSANOW, &raw) != 0)
        return false;
    // Started last, once nothing can fail any more. It has to read during the run: a terminal
    // buffers only a limited amount, and a converter that filled it with nobody reading would
    // block.
    t->reader = std::thread([t, expected] {
        char block[4096];
        struct pollfd ready = {t->master, POLLIN, 0};
        // poll returns 1 when there is something to read, 0 after 2000 ms of silence and -1 on an
        // error, so the loop ends even if the converter writes less than expected.
        while (t->got.size() < expected && poll(&ready, 1, 2000) == 1) {
            ssize_t n = read(t->master, block, sizeof block);
            if (n <= 0)
                break;
            t->got.insert(t->got.end(), block, block + n);
        }
    });
    return true;
}

// The thread is joined before master is closed, because it polls and reads that descriptor. The
// checks make the function fit for a struct that was opened only in part.
void close_terminal_output(TerminalOutput *t)
{
    if (t->reader.joinable())
        t->reader.join();
    if (t->terminal >= 0)
        close(t->terminal);
    if (t->master >= 0)
        close(t->master);
}

} // namespace

// A character device is written in place. /dev/null takes the whole run,
// which says what it says on a regular file. A terminal receives the bytes
// of a regular file's conversion as first written, header and every frame
// record, and the run then fails as it must where the header cannot be
// completed: a terminal cannot be rewound.
TEST(Opening, CharacterDeviceOutputIsWritten)
{
    Workspace w(worked_example());
    // The same conversion to a regular file supplies both the expected text and the expected bytes
    // for the devices.
    CliResult regular = w.run();
    ASSERT_EQ(0, regular.status);
    Bytes expected = w.output();

    CliResult null = run_trackweld({w.sdif, w.head, "/dev/null"});
    EXPECT_EQ(0, null.status);
    EXPECT_EQ("", null.err);
    // The two texts can be equal because the converter prints the input names but not the
    // output's.
    EXPECT_EQ(regular.out, null.out);

    TerminalOutput terminal;
    if (!open_terminal_output(&terminal, expected.size())) {
        // Needed before the skip as well, to close what was opened before the failure.
        close_terminal_output(&terminal);
        GTEST_SKIP() << "no pseudo-terminal";
    }
    CliResult r = run_trackweld({w.sdif, w.head, terminal.name});
    // Joins the reader, so that terminal.got is complete and no longer being written when it is
    // compared below.
    close_terminal_output(&terminal);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("\nunable to rewind outfile to update header", r.err);
    EXPECT_EQ(w.opening(), r.out);
    const Bytes &got = terminal.got;
    ASSERT_EQ(expected.size(), got.size());
    // The header ends in ten 4-byte values, 40 bytes, with the strings in front of them. Strings
    // and frame records are compared separately and the values left out, because the regular file
    // had its values filled in at the end and the terminal could not.
    const size_t header = mq_header_length(w.head_file), strings = header - 40;
    EXPECT_EQ(Bytes(expected.begin(), expected.begin() + static_cast<long>(strings)),
              Bytes(got.begin(), got.begin() + static_cast<long>(strings)));
    EXPECT_EQ(Bytes(expected.begin() + static_cast<long>(header), expected.end()),
              Bytes(got.begin() + static_cast<long>(header), got.end()));
    // The header's first copy: the sample rate set, the counts not yet.
    EXPECT_EQ(44100.0f, header_value(got, w.head_file, 2));
    EXPECT_EQ(0, header_int_value(got, w.head_file, 10));
    EXPECT_EQ(5, header_int_value(expected, w.head_file, 10));
}

// With no frame read, the summary shows the values the search starts from: minimum 100000, maximum
// 0, frame 0. The count is 0 and the file ends after the header, so neither frame 0 nor the
// closing frame is written. fa is the sample rate over the length, 44100 / 4 = 11025.
TEST(Conversion, EmptyInputGivesTheHeaderAlone)
{
    Workspace w(sdif_file());
    CliResult r = w.run();
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(w.opening() + summary("\nmaxamp = 0.0000 in frame 0",
                                    "\nmin frequency = 100000.0000, max frequency = 0.0000",
                                    "\nprojected fft length = 4, fa = 11025.0000"),
              r.out);
    Bytes mq = w.output();
    ASSERT_EQ(mq_header_length(w.head_file), mq.size());
    EXPECT_EQ(0.0f, header_value(mq, w.head_file, 3));
    EXPECT_EQ(0.0f, header_value(mq, w.head_file, 4));
    EXPECT_EQ(11025.0f, header_value(mq, w.head_file, 5));
    EXPECT_EQ(0.0f, header_value(mq, w.head_file, 6));
    EXPECT_EQ(4, header_int_value(mq, w.head_file, 7));
    EXPECT_EQ(0, header_int_value(mq, w.head_file, 10));
}

TEST(Conversion, HeaderCompletedInPlace)
{
    Workspace w(worked_example());
    CliResult r = w.run();
    ASSERT_EQ(0, r.status);
    EXPECT_EQ(w.opening() + summary("\nmaxamp = 0.8750 in frame 1",
                                    "\nmin frequency = 100.0000, max frequency = 305.0000",
                                    "\nprojected fft length = 4096, fa = 10.7666"),
              r.out);
    Bytes mq = w.output();
    const HeadFile &h = w.head_file;
    size_t strings = mq_header_length(h) - 40;
    EXPECT_EQ(mq_header_strings(h), Bytes(mq.begin(), mq.begin() + static_cast<long>(strings)));
    // Header values are numbered from 1 here, so value 9 is h.values[8]. Value 9 is carried over
    // from the head file, whereas values 3 to 7 and 10 come from the conversion.
    EXPECT_EQ(0, header_int_value(mq, h, 1));
    EXPECT_EQ(44100.0f, header_value(mq, h, 2));
    EXPECT_EQ(0.03f, header_value(mq, h, 3));
    EXPECT_EQ(0.875f, header_value(mq, h, 4));
    // 44100 / 4096, which a float holds exactly, so it can be compared for equality.
    EXPECT_EQ(10.7666015625f, header_value(mq, h, 5));
    // The last time tag divided by the three frames read, not by the five records written.
    EXPECT_EQ(static_cast<float>(0.03 / 3), header_value(mq, h, 6));
    EXPECT_EQ(4096, header_int_value(mq, h, 7));
    EXPECT_EQ(0, header_int_value(mq, h, 8));
    EXPECT_EQ(static_cast<int32_t>(h.values[8]), header_int_value(mq, h, 9));
    EXPECT_EQ(5, header_int_value(mq, h, 10));   // frame 0, three frames, the closing frame
}

TEST(Conversion, WorkedExampleRecords)
{
    Workspace w(worked_example());
    ASSERT_EQ(0, w.run().status);
    std::vector<FrameRecord> frames = w.records();
    ASSERT_EQ(5u, frames.size());
    // Frame 0: the births of the first frame's peaks, linked to their
    // positions after frame 1 received the birth at 250 Hz.
    ASSERT_EQ(3u, frames[0].size());
    // Links count from 1 within the next record and 0 means no link. The third is 4 and not 3
    // because the 250 Hz birth has taken place 3 in front of 300 Hz.
    const int16_t frame0_links[] = {1, 2, 4};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(0.0f, frames[0][i].amp);
        EXPECT_EQ(frame0_links[i], frames[0][i].link);
    }
    // Frame 1 after its births: 100, 200, 250 (birth), 300 with links 1, 2, 3, 4.
    ASSERT_EQ(4u, frames[1].size());
    std::vector<float> freqs;
    std::vector<int16_t> links;
    for (const PeakRecord &p : frames[1]) {
        freqs.push_back(p.freq);
        links.push_back(p.link);
    }
    EXPECT_EQ((std::vector<float>{100, 200, 250, 300}), freqs);
    EXPECT_EQ((std::vector<int16_t>{1, 2, 3, 4}), links);
    // A birth is put into the record before the one where the peak first sounds, with amplitude 0,
    // so the track has a silent point to rise from.
    EXPECT_EQ(0.0f, frames[1][2].amp);
    // Frame 2: 101, 200 (death), 250, 305; the death links nowhere.
    ASSERT_EQ(4u, frames[2].size());
    // Nothing in frame 2 continues the 200 Hz track, so it gets an added peak at its old frequency
    // with amplitude 0, at the place that link 2 of frame 1 points to.
    EXPECT_EQ(200.0f, frames[2][1].freq);
    EXPECT_EQ(0.0f, frames[2][1].amp);
    EXPECT_EQ(0, frames[2][1].link);
    // The closing frame holds the deaths of the last frame's three peaks.
    ASSERT_EQ(3u, frames[4].size());
    for (const PeakRecord &p : frames[4]) {
        EXPECT_EQ(0.0f, p.amp);
        EXPECT_EQ(0, p.link);
    }
    expect_sound_links(frames);
}

TEST(Conversion, RecordCountsForOneAndTwoFrames)
{
    // The shortest inputs, where the first frame is also the last or next to last. Each run writes
    // two records more than it read: frame 0 for the births and the closing frame for the deaths.
    for (int n : {1, 2}) {
        SdifBuilder b = sdif_file();
        for (int k = 1; k <= n; k++)
            add_frame(b, 0.01 * k, {{440, 0.5f, 0}});
        Workspace w(b);
        ASSERT_EQ(0, w.run().status);
        std::vector<FrameRecord> frames = w.records();
        EXPECT_EQ(static_cast<size_t>(n + 2), frames.size());
        EXPECT_EQ(n + 2, header_int_value(w.output(), w.head_file, 10));
        expect_sound_links(frames);
    }
}

TEST(Intake, FrequencyOverlapRowsAreDropped)
{
    SdifBuilder b = sdif_file();
    add_frame(b, 0.01, {{50, 0.1f, 0}});
    add_frame(b, 0.02, {{50, 0.1f, 0}});
    // A row must lie above the last row kept, not the last row read. 150 is dropped after 200,
    // then the second 200 is dropped too, although it is above 150, and 300 is kept. Partials
    // count from 0, hence 2 and 3. maxamp is 0.5 + 0.25 + 0.25 = 1.0, without the dropped rows.
    add_frame(b, 0.03, {{100, 0.5f, 0}, {200, 0.25f, 0}, {150, 0.75f, 0}, {200, 0.75f, 0}, {300, 0.25f, 0}});
    Workspace w(b);
    const std::string warnings = "\nWARNING: frequency overlap in frame 3, by partial 2: partial skipped\n"
                                 "\nWARNING: frequency overlap in frame 3, by partial 3: partial skipped\n";
    CliResult r = w.run();
    ASSERT_EQ(0, r.status);
    EXPECT_EQ(w.opening() + warnings +
                  summary("\nmaxamp = 1.0000 in frame 3", "\nmin frequency = 50.0000, max frequency = 300.0000",
                          "\nprojected fft length = 8192, fa = 5.3833"),
              r.out);
    std::vector<FrameRecord> frames = w.records();
    ASSERT_EQ(5u, frames.size());
    std::vector<float> freqs;
    // Leaves out births and deaths, which have amplitude 0; here that is the end of the 50 Hz
    // track.
    for (const PeakRecord &p : frames[3])
        if (p.amp != 0.0f)
            freqs.push_back(p.freq);
    EXPECT_EQ((std::vector<float>{100, 200, 300}), freqs);

    CliResult scaled = w.run({"-s"});
    EXPECT_NE(std::string::npos, scaled.out.find("\nUsed 16bit rescaling:\nmaxamp = 8192.0000 in frame 3"));
}

// Rows dropped as overlaps end a completed run with one line of standard
// error that counts them and their frames (a frame of two matrices counted
// once); the run's status and standard output stay as they were.
TEST(Intake, OverlapsAreCountedOnStandardErrorAfterTheSummary)
{
    const std::string advice = " dropped as frequency overlaps; a file not written by mqanalyze goes through "
                               "`sdiftracks IN OUT` first";
    SdifBuilder clean = sdif_file();
    add_frame(clean, 0.01, {{100, 0.5f, 0}, {200, 0.25f, 0}});
    SdifBuilder one = sdif_file();
    add_frame(one, 0.01, {{100, 0.5f, 0}, {100, 0.25f, 0}});
    // Four rows in two frames: 90 in the first frame, then 0 in the first matrix and 140 and 130
    // in the second matrix of the next frame. The third frame is in order and adds nothing.
    SdifBuilder many = sdif_file();
    add_frame(many, 0.01, {{100, 0.5f, 0}, {90, 0.25f, 0}});
    begin_frame(many, 0.02, 0, 2);
    add_matrix(many, {{100, 0.5f, 0}, {0, 0.25f, 0}});
    add_matrix(many, {{150, 0.5f, 0}, {140, 0.25f, 0}, {130, 0.25f, 0}});
    add_frame(many, 0.03, {{100, 0.5f, 0}, {200, 0.25f, 0}});
    struct Case {
        const char *name;
        SdifBuilder sdif;
        std::string err;
    };
    const Case cases[] = {
        {"none", clean, ""},
        {"one row", one, "\nWARNING: 1 row in 1 frame" + advice},
        {"rows of two frames", many, "\nWARNING: 4 rows in 2 frames" + advice},
    };
    for (const Case &c : cases) {
        Workspace w(c.sdif);
        CliResult r = w.run();
        EXPECT_EQ(0, r.status) << c.name;
        EXPECT_EQ(c.err, r.err) << c.name;
        const std::string end = "\nFile conversion completed";
        EXPECT_EQ(0, r.out.compare(r.out.size() - end.size(), end.size(), end)) << c.name;
    }
}

TEST(Intake, NonPositiveAndNaNFirstRowsAreDropped)
{
    SdifBuilder b = sdif_file();
    // A first row has to be above 0, and NaN fails that comparison like any other. The 440 Hz row
    // after them is kept, and the printed minimum of 440 shows that dropped rows do not reach the
    // frequency range.
    add_frame(b, 0.01, {{0, 0.5f, 0}, {NAN, 0.5f, 0}, {440, 0.5f, 0}});
    begin_frame(b, 0.02, 0, 1);
    add_matrix(b, {{-5, 0.5f, 0}, {440, 0.5f, 0}});
    Workspace w(b);
    CliResult r = w.run();
    ASSERT_EQ(0, r.status);
    EXPECT_NE(std::string::npos, r.out.find("frame 1, by partial 0:"));
    EXPECT_NE(std::string::npos, r.out.find("frame 1, by partial 1:"));
    EXPECT_NE(std::string::npos, r.out.find("frame 2, by partial 0:"));
    EXPECT_NE(std::string::npos, r.out.find("\nmin frequency = 440.0000, max frequency = 440.0000"));
}

TEST(Intake, OtherStreamsAreSkipped)
{
    // A 12.5 Hz peak of phase 0 dies into the closing frame over the last
    // dt: 0.02 s after the skipped frame gives -pi/2.
    SdifBuilder b = sdif_file();
    add_frame(b, 0.01, {{12.5f, 0.5f, 0}}, 0);
    add_frame(b, 0.02, {{300, 0.5f, 0}, {400, 0.5f, 0}}, 1);
    add_frame(b, 0.03, {{12.5f, 0.5f, 0}}, 0);
    Workspace w(b);
    CliResult r = w.run();
    ASSERT_EQ(0, r.status);
    EXPECT_EQ("\nWARNING: multiple stream IDs found - skipping", r.err);
    EXPECT_NE(std::string::npos, r.out.find("\nmin frequency = 12.5000, max frequency = 12.5000"));
    std::vector<FrameRecord> frames = w.records();
    ASSERT_EQ(4u, frames.size());   // frame 0, two accepted frames, the closing frame
    // 12.5 Hz for 0.02 s is a quarter of a turn. A step measured from the skipped frame, 0.03 -
    // 0.02 = 0.01 s, would give only an eighth, pi/4 in size.
    EXPECT_NEAR(-1.5707964f, frames[3].at(0).phase, 1e-6);
    Bytes mq = w.output();
    EXPECT_EQ(0.03f, header_value(mq, w.head_file, 3));
    EXPECT_EQ(static_cast<float>(0.03 / 3), header_value(mq, w.head_file, 6));   // skipped frames count here
}

// A frame of stream ID -1 is taken, and leaves the run without a stream ID:
// the next frame's ID is taken in turn, whatever it is, with no warning. A
// run with an ID then skips a frame of another. Each frame has its own
// frequency, so the summary's range shows which were taken: 100 and 200 Hz
// of the -1 frames, 300 and 400 Hz of stream 5, and not the 900 Hz of
// stream 7.
TEST(Intake, StreamIdMinusOneWaitsForTheNext)
{
    SdifBuilder b = sdif_file();
    add_frame(b, 0.01, {{100, 0.5f, 0}}, -1);
    add_frame(b, 0.02, {{200, 0.5f, 0}}, -1);
    add_frame(b, 0.03, {{300, 0.5f, 0}}, 5);
    add_frame(b, 0.04, {{900, 0.5f, 0}}, 7);
    add_frame(b, 0.05, {{400, 0.5f, 0}}, 5);
    Workspace w(b);
    CliResult r = w.run();
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("\nWARNING: multiple stream IDs found - skipping", r.err);   // once, for stream 7
    EXPECT_NE(std::string::npos, r.out.find("\nmin frequency = 100.0000, max frequency = 400.0000")) << r.out;
    std::vector<FrameRecord> frames = w.records();
    ASSERT_EQ(6u, frames.size());   // frame 0, four frames taken, the closing frame
    std::vector<float> sounding;
    // Births and deaths have amplitude 0 and are passed over, so a frame taken contributes its one
    // frequency once, in file order.
    for (const FrameRecord &frame : frames)
        for (const PeakRecord &p : frame)
            if (p.amp != 0.0f)
                sounding.push_back(p.freq);
    EXPECT_EQ((std::vector<float>{100, 200, 300, 400}), sounding);
    EXPECT_EQ(0.05f, header_value(w.output(), w.head_file, 3));
}

TEST(Intake, SeveralMatricesAndEmptyFrames)
{
    SdifBuilder b = sdif_file();
    begin_frame(b, 0.01, 0, 2);
    add_matrix(b, {{100, 0.5f, 0}, {200, 0.25f, 0}});
    // 150 Hz comes after the first matrix's 200 Hz and is still kept without a warning: the
    // overlap check starts afresh with each matrix. The peaks then stand in file order, 100, 200,
    // 150, 250, not sorted by frequency.
    add_matrix(b, {{150, 0.5f, 0}, {250, 0.5f, 0}});
    // Two kinds of empty frame: this one has no matrix, the next has a matrix without rows. Both
    // still count and get a record, so five frames give seven records.
    begin_frame(b, 0.02, 0, 0);
    begin_frame(b, 0.03, 0, 1);
    add_matrix(b, {});
    begin_frame(b, 0.04, 0, 1);
    add_matrix(b, {{100, 1.0f, 0}});
    begin_frame(b, 0.05, 0, 1);
    add_matrix(b, {{100, 1.0f, 0}});
    Workspace w(b);
    CliResult r = w.run();
    ASSERT_EQ(0, r.status);
    EXPECT_EQ(std::string::npos, r.out.find("WARNING"));
    // The sum is made per matrix: 0.75 for the first and 1.0 for the second, where the whole frame
    // would give 1.75. Frames 4 and 5 reach 1.0 as well but do not replace frame 1, since only a
    // larger sum does.
    EXPECT_NE(std::string::npos, r.out.find("\nmaxamp = 1.0000 in frame 1"));   // 0.5 + 0.5 first, equal later
    std::vector<FrameRecord> frames = w.records();
    ASSERT_EQ(7u, frames.size());
    std::vector<float> first;
    for (const PeakRecord &p : frames[1])
        first.push_back(p.freq);
    EXPECT_EQ((std::vector<float>{100, 200, 150, 250}), first);
    EXPECT_EQ(4u, frames[2].size());   // the deaths of all four
    expect_sound_links(frames);
}

TEST(Intake, NegativeCountsGiveEmptyFrames)
{
    SdifBuilder b = sdif_file();
    add_frame(b, 0.01, {{100, 0.5f, 0}});
    begin_frame(b, 0.02, 0, -1);
    // The lowest 32-bit value, written as a subtraction because 2147483648 does not fit an int and
    // its negation would have a wider type.
    begin_frame(b, 0.03, 0, -2147483647 - 1);
    for (int32_t rows : {-1, -2147483647 - 1}) {
        begin_frame(b, 0.04, 0, 1);
        add_matrix(b, {});
        sdif_bytes(b);
        Bytes field;
        put_be32(field, rows);
        // A matrix without rows ends in its row count and column count, so the row count is the
        // first 4 of the last 8 bytes.
        std::copy(field.begin(), field.end(), b.bytes.end() - 8);
    }
    add_frame(b, 0.05, {{100, 0.5f, 0}});
    Workspace w(b);
    CliResult r = w.run();
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ(w.opening() + summary("\nmaxamp = 0.5000 in frame 1",
                                    "\nmin frequency = 100.0000, max frequency = 100.0000",
                                    "\nprojected fft length = 4096, fa = 10.7666"),
              r.out);
    std::vector<FrameRecord> frames = w.records();
    // Negative counts are taken as 0, and the four frames that have them still get records.
    // Records 2 and 5 are not empty because the death after frame 1 and the birth before frame 6
    // fall into them.
    ASSERT_EQ(8u, frames.size());   // frame 0, six frames, the closing frame
    EXPECT_EQ(1u, frames[2].size());   // the death of the first frame's peak
    EXPECT_TRUE(frames[3].empty());
    EXPECT_TRUE(frames[4].empty());
    EXPECT_EQ(1u, frames[5].size());   // the birth of the last frame's peak
    expect_sound_links(frames);
}

TEST(Intake, SkipPastTheEndEndsTheInput)
{
    SdifBuilder b = sdif_file();
    add_frame(b, 0.01, {{100, 0.5f, 0}});
    // The size field sends the skip far beyond the end of the file. Seeking there succeeds in a
    // regular file, and the next read then finds the end, so the run finishes normally with frame
    // 0, the one frame taken and the closing frame.
    begin_frame(b, 0.02, 1, 1, "1TRC", 2147483647);
    add_matrix(b, {{100, 0.5f, 0}});
    Workspace w(b);
    CliResult r = w.run();
    ASSERT_EQ(0, r.status);
    EXPECT_EQ("\nWARNING: multiple stream IDs found - skipping", r.err);
    EXPECT_EQ(3u, w.records().size());
}

TEST(Intake, NonFiniteValuesAreCarriedThrough)
{
    const float inf = INFINITY;
    struct Case {
        const char *name;
        std::vector<std::vector<Row>> frames;
        std::string warnings, summary;
    };
    // In the first case the amplitudes of frame 1 sum to NaN, which is never greater than the
    // maximum so far, so frame 2 with 0.5 + 0.5 is reported. In the second, NaN and -inf fail the
    // test for a first row, infinity is kept after 100, and 500 is dropped because it is not above
    // infinity.
    std::vector<Case> cases = {
        {"amplitudes and phases",
         {{{100, NAN, 0}, {200, inf, inf}, {300, 0.5f, NAN}, {400, -inf, -inf}}, {{100, 0.5f, 0}, {200, 0.5f, 0}}},
         "",
         summary("\nmaxamp = 1.0000 in frame 2", "\nmin frequency = 100.0000, max frequency = 400.0000",
                 "\nprojected fft length = 4096, fa = 10.7666")},
        {"frequencies",
         {{{NAN, 0.5f, 0}, {-inf, 0.5f, 0}, {100, 0.5f, 0}, {inf, 0.5f, 1}, {500, 0.5f, 0}}, {{inf, 0.5f, 0}},
          {{100, 0.5f, 0}}},
         "\nWARNING: frequency overlap in frame 1, by partial 0: partial skipped\n"
         "\nWARNING: frequency overlap in frame 1, by partial 1: partial skipped\n"
         "\nWARNING: frequency overlap in frame 1, by partial 4: partial skipped\n",
         summary("\nmaxamp = 1.0000 in frame 1", "\nmin frequency = 100.0000, max frequency = inf",
                 "\nprojected fft length = 4096, fa = 10.7666")},
    };
    for (const Case &c : cases) {
        SdifBuilder b = sdif_file();
        for (size_t k = 0; k < c.frames.size(); k++)
            add_frame(b, 0.01 * static_cast<double>(k + 1), c.frames[k]);
        Workspace w(b);
        CliResult r = w.run();
        ASSERT_EQ(0, r.status) << c.name;
        const std::string note = "\nWARNING: 3 rows in 1 frame dropped as frequency overlaps; a file not written by "
                                 "mqanalyze goes through `sdiftracks IN OUT` first";
        // The note's counts are fixed at 3 rows in 1 frame, so another case with warnings would
        // need the same counts or a note of its own.
        EXPECT_EQ(c.warnings.empty() ? "" : note, r.err) << c.name;
        EXPECT_EQ(w.opening() + c.warnings + c.summary, r.out) << c.name;
        std::vector<FrameRecord> frames = w.records();
        EXPECT_EQ(c.frames.size() + 2, frames.size()) << c.name;
        expect_sound_links(frames);
    }
}

TEST(Intake, ExtremeTimeTagsEnd)
{
    // Steps of 1e300 s make every extrapolated phase infinite (then NaN);
    // negative and NaN steps match nothing.
    std::vector<double> times = {1e300, -1e300, 1e300, NAN, INFINITY, -INFINITY, 0.5};
    SdifBuilder b = sdif_file();
    for (double t : times)
        add_frame(b, t, {{100, 0.5f, 1}, {200, 0.5f, 2}, {3000, 0.5f, 3}});
    Workspace w(b);
    CliResult r = w.run();
    ASSERT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(w.opening() + summary("\nmaxamp = 1.5000 in frame 1",
                                    "\nmin frequency = 100.0000, max frequency = 3000.0000",
                                    "\nprojected fft length = 4096, fa = 10.7666"),
              r.out);
    std::vector<FrameRecord> frames = w.records();
    EXPECT_EQ(times.size() + 2, frames.size());
    expect_sound_links(frames);
    // The duration is the time tag of the last frame, 0.5, not the largest tag in the file.
    EXPECT_EQ(0.5f, header_value(w.output(), w.head_file, 3));
}

TEST(Linking, TiedPeaksInTwoMatricesReportALinkAnomaly)
{
    SdifBuilder b = sdif_file();
    begin_frame(b, 0.01, 0, 2);
    // The equal frequencies stand in separate matrices because within one matrix the second would
    // be dropped as an overlap. Both peaks then compete for the single 120 Hz peak of the next
    // frame.
    add_matrix(b, {{130, 0.5f, 0}});
    add_matrix(b, {{130, 0.5f, 0}});
    add_frame(b, 0.02, {{120, 0.5f, 0}});
    add_frame(b, 0.03, {{120, 0.5f, 0}});
    Workspace w(b);
    CliResult r = w.run();
    ASSERT_EQ(0, r.status);
    EXPECT_EQ(w.opening() + "\nLINK ANOMALY: peakptr[0]->link = 1, linka = 2\n" +
                  summary("\nmaxamp = 0.5000 in frame 1", "\nmin frequency = 120.0000, max frequency = 130.0000",
                          "\nprojected fft length = 4096, fa = 10.7666"),
              r.out);
    std::vector<FrameRecord> frames = w.records();
    ASSERT_EQ(5u, frames.size());
    // The links end up crossed: the first peak points to place 2 and the second to place 1. The
    // file holds the 2 that the message prints as linka, not the 1 it prints as the peak's link.
    EXPECT_EQ(2, frames[1][0].link);
    EXPECT_EQ(1, frames[1][1].link);
}

TEST(Failures, InsideTheFrameLoop)
{
    struct Case {
        const char *name;
        Bytes sdif;
        std::string err;
    };
    // Puts a good frame first, so the failure comes in frame 2, after the loop has worked once.
    auto with_first_frame = [](auto add) {
        SdifBuilder b = sdif_file();
        add_frame(b, 0.01, {{100, 0.5f, 0}});
        add(b);
        return sdif_bytes(b);
    };
    Bytes cut_row = with_first_frame([](SdifBuilder &b) { add_frame(b, 0.02, {{100, 0.5f, 0}}); });
    // Leaves one byte of the row's last float, so the matrix header reads well and the row itself
    // comes up short.
    cut_row.resize(cut_row.size() - 3);
    // The frame announces one matrix and the file ends there.
    Bytes cut_matrix = with_first_frame([](SdifBuilder &b) { begin_frame(b, 0.02, 0, 1); });
    // After the size field a frame header still holds an 8-byte time, a 4-byte stream ID and a
    // 4-byte matrix count, 16 bytes, so sizes of 8, 15 or below zero are refused before the skip.
    // The 1HRM case, with 8-byte floats, must fail on its signature, which shows that the
    // signature is checked before the data type. The two huge counts must end in a read error when
    // the data run out.
    std::vector<Case> cases = {
        {"not 1TRC", with_first_frame([](SdifBuilder &b) { begin_frame(b, 0.02, 0, 0, "1NVT"); }),
         "\nframe is not 1TRC: cannot continue"},
        {"8-byte floats", with_first_frame([](SdifBuilder &b) {
             begin_frame(b, 0.02, 0, 1);
             add_matrix(b, {{100, 0.5f, 0}}, 8);
         }),
         "\nsorry - data not floats"},
        {"row cut short", cut_row, "\nerror reading tracks"},
        {"matrix header missing", cut_matrix, "\nerror reading infile"},
        {"skipped frame too small", skipped_frame_of_size(8),
         "\nWARNING: multiple stream IDs found - skipping\nbad frame size in frame 2: cannot continue"},
        {"skipped frame one byte short of its header", skipped_frame_of_size(15),
         "\nWARNING: multiple stream IDs found - skipping\nbad frame size in frame 2: cannot continue"},
        {"skipped frame of negative size", skipped_frame_of_size(-2147483647 - 1),
         "\nWARNING: multiple stream IDs found - skipping\nbad frame size in frame 2: cannot continue"},
        {"first frame a type declaration", first_frame_of_type("1TYP"), "\nframe is not 1TRC: cannot continue"},
        {"first frame a name-value table", first_frame_of_type("1NVT"), "\nframe is not 1TRC: cannot continue"},
        {"another analysis format of 8-byte floats", first_frame_of_type("1HRM", 8),
         "\nframe is not 1TRC: cannot continue"},
        {"1TRC matrix of 8-byte floats", first_frame_of_type("1TRC", 8), "\nsorry - data not floats"},
        {"matrix count 2^31 - 1 in a short file", with_first_frame([](SdifBuilder &b) {
             begin_frame(b, 0.02, 0, 2147483647);
             add_matrix(b, {{100, 0.5f, 0}});
         }),
         "\nerror reading infile"},
        {"row count 2^31 - 1 in a short file", with_row_count(2147483647), "\nerror reading tracks"},
    };
    for (const Case &c : cases) {
        Workspace w(c.sdif);
        CliResult r = w.run();
        EXPECT_EQ(1, r.status) << c.name;
        EXPECT_EQ(c.err, r.err) << c.name;
        EXPECT_EQ(w.opening(), r.out) << c.name;
        // The output keeps its first header: values 3, 4, 5, 7 and 9 from the head file.
        Bytes mq = w.output();
        const HeadFile &h = w.head_file;
        ASSERT_GE(mq.size(), mq_header_length(h)) << c.name;
        // The duration, maxamp, fa and length are only written when the header is completed, so
        // after a failure they are still the head file's.
        for (int v : {3, 4, 5, 7, 9})
            EXPECT_EQ(static_cast<int32_t>(h.values[v - 1]), header_int_value(mq, h, v)) << c.name << v;
        EXPECT_EQ(44100.0f, header_value(mq, h, 2)) << c.name;
        for (int v : {1, 6, 8, 10})
            EXPECT_EQ(0, header_int_value(mq, h, v)) << c.name << v;
    }
}

TEST(Failures, SkipOnAStreamThatCannotSeek)
{
    // Through a pipe the file header needs no seek, but passing over a frame
    // of another stream does.
    SdifBuilder b = sdif_file();
    add_frame(b, 0.01, {{100, 0.5f, 0}}, 0);
    add_frame(b, 0.02, {{100, 0.5f, 0}}, 1);
    Workspace w(b);
    std::string fifo = w.dir + "/in.fifo";
    // cat runs in the background because opening a FIFO waits for the other end: in the foreground
    // it would keep the shell from reaching the converter. The quotes keep paths with spaces
    // whole.
    std::string script = "mkfifo '" + fifo + "' && (cat '" + w.sdif + "' > '" + fifo + "' &) && SOURCE_DATE_EPOCH=0 '" +
                         TRACKWELD_BIN + "' '" + fifo + "' '" + w.head + "' '" + w.out + "'";
    CliResult r = run_program("/bin/sh", {"-c", script});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("\nWARNING: multiple stream IDs found - skipping\nerror reading infile", r.err);
}

TEST(Failures, FullDiskIsNeverReportedAsSuccess)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // Small outputs fail only when the header is rewound (which flushes
    // them), large ones in the frame writes.
    auto bytes_of = [](SdifBuilder b) { return sdif_bytes(b); };
    for (const Bytes &sdif :
         {bytes_of(sdif_file()), bytes_of(worked_example()), read_file(FIXTURE_DIR "/hetro_tone.sdif")}) {
        Workspace w(sdif);
        // /dev/full is a character device, so it is accepted as an output, and writes to it fail
        // with the error of a full disk.
        CliResult r = run_trackweld({w.sdif, w.head, "/dev/full"});
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(std::string::npos, r.out.find("File conversion completed"));
        EXPECT_TRUE(is_write_failure(r)) << r.out << r.err;
    }
}

// The disk fills at every point of the output, one block of the shell's
// file-size limit apart: with the limit's signal ignored, every write past it
// fails as on a full disk.
TEST(Failures, DiskFullAtAnyPointIsReported)
{
    Workspace w(read_file(FIXTURE_DIR "/hetro_tone.sdif"));
    // The signal set to be ignored stays ignored across exec, so a write past the limit returns an
    // error instead of killing the converter. The second sh in the arguments fills $0, the block
    // count is $1, and shift removes it, so exec gets just the converter and its names.
    const std::string limited = "trap '' XFSZ; ulimit -f \"$1\"; shift; exec \"$@\"";
    // The whole file takes a few blocks; a run that never succeeds must not
    // keep the test going.
    for (int blocks = 0;; blocks++) {
        ASSERT_LT(blocks, 1000) << "no limit let the conversion through";
        // An output left by the round before must not be taken for this one's.
        fs::remove(w.out);
        CliResult r = run_program(
            "sh", {"-c", limited, "sh", std::to_string(blocks), TRACKWELD_BIN, w.sdif, w.head, w.out},
            {"SOURCE_DATE_EPOCH=0"});
        if (r.status == 0) {
            // Success with a limit of 0 blocks would mean that the limit had not taken effect and
            // the test had shown nothing.
            ASSERT_GT(blocks, 0);
            // The first run to succeed must also be whole: the count in its header has to agree
            // with the records found in the file.
            EXPECT_EQ(static_cast<int32_t>(w.records().size()), header_int_value(w.output(), w.head_file, 10));
            break;
        }
        ASSERT_EQ(1, r.status) << blocks << " blocks: " << r.err;
        EXPECT_EQ(std::string::npos, r.out.find("File conversion completed")) << blocks;
        ASSERT_TRUE(is_write_failure(r)) << blocks << " blocks: " << r.out << r.err;
    }
}

TEST(Reproducibility, SourceDateEpoch)
{
    Workspace w(worked_example());
    ASSERT_EQ(0, w.run({}, {"SOURCE_DATE_EPOCH=1700000000"}).status);
    Bytes first = w.output();
    ASSERT_EQ(0, w.run({}, {"SOURCE_DATE_EPOCH=1700000000"}).status);
    EXPECT_EQ(first, w.output());
    // The date is the last of the header strings, right before the 40 bytes of values. It takes 26
    // bytes: 24 characters, a newline and a closing zero, which is why the expected string is
    // built with an explicit length.
    std::string text(first.begin() + static_cast<long>(mq_header_length(w.head_file) - 40 - 26),
                     first.begin() + static_cast<long>(mq_header_length(w.head_file) - 40));
    EXPECT_EQ(std::string("Tue Nov 14 22:13:20 2023\n", 26), text);

    // A sign, trailing text, a number of 19 digits and one of 18 digits. The last is a plain
    // number, but a year of more than four digits would not fit the 26 bytes of the date.
    for (const char *bad : {"-1", "12x", "1000000000000000000", "999999999999999999"}) {   // the last: year > 9999
        // The runs above left an output, which would make the check for its absence fail.
        fs::remove(w.out);
        CliResult r = w.run({}, {std::string("SOURCE_DATE_EPOCH=") + bad});
        EXPECT_EQ(1, r.status) << bad;
        EXPECT_EQ(std::string("\ninvalid SOURCE_DATE_EPOCH: ") + bad, r.err) << bad;
        EXPECT_FALSE(fs::exists(w.out)) << bad;
    }
    // Only the status is checked, because the date written depends on when the test runs.
    CliResult empty = w.run({}, {"SOURCE_DATE_EPOCH="});   // empty: the local clock
    EXPECT_EQ(0, empty.status);
}

TEST(RealInput, HetroConversion)
{
    Workspace w(read_file(FIXTURE_DIR "/hetro_tone.sdif"));
    CliResult r = w.run();
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    // rfind with position 0 can match only at the start, so this tests a prefix. The maxamp figure
    // after it is left open.
    EXPECT_EQ(0u, r.out.rfind(w.opening() + "\nNo rescaling used:\nmaxamp = ", 0));
    EXPECT_NE(std::string::npos, r.out.find("\nprojected fft length = 2048, fa = 21.5332\nFile conversion completed"));
    std::vector<FrameRecord> frames = w.records();
    Bytes mq = w.output();
    EXPECT_EQ(static_cast<int32_t>(frames.size()), header_int_value(mq, w.head_file, 10));
    // Guards against a fixture so short that the link check below would have next to nothing to
    // look at.
    EXPECT_GT(frames.size(), 100u);
    expect_sound_links(frames);
}

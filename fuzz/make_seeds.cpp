// Writes small SDIF files, MQ files, head files and sound files into the
// folders sdif/, mq/, head/ and wav/ of a directory, as seeds for the
// fuzzers: each one reaches a different path of the reader or program that
// takes it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixture_builder.h"
#include "support/mq_builder.h"
#include "support/sample_inputs.h"

// The longest string a head file holds, its NUL not counted.
const size_t HEAD_STRING_LONGEST = 79;

// A seed is a file name and the whole contents of that file. write_seeds joins the name to a
// folder, so it carries no path of its own. The pointer is not owned, and main passes only string
// literals.
struct Seed {
    const char *name;
    Bytes bytes;
};

// No frame follows the header, so a reader meets the end of the file where the first frame would
// start.
static Bytes header_only()
{
    SdifBuilder b = sdif_file();
    return sdif_bytes(b);
}

// The outer rows move by 1 and 5 Hz between the first two frames while the middle one jumps from
// 200 to 250. The third frame repeats the second, so nothing moves there. main also stores these
// bytes as an MQ seed, to be refused as the wrong kind of file.
static Bytes worked_example()
{
    SdifBuilder b = sdif_file();
    add_frame(b, 0.01, {{100, 0.5f, 0}, {200, 0.25f, 0}, {300, 0.125f, 0}});
    add_frame(b, 0.02, {{101, 0.5f, 0}, {250, 0.25f, 0}, {305, 0.125f, 0}});
    add_frame(b, 0.03, {{101, 0.5f, 0}, {250, 0.25f, 0}, {305, 0.125f, 0}});
    return sdif_bytes(b);
}

// The signature goes on both the frame and its matrix, so a reader has to get past a whole foreign
// frame before the ordinary one at 0.01.
static Bytes foreign_first_frame(const char *signature)
{
    SdifBuilder b = sdif_file();
    begin_frame(b, 0.0, 0, 1, signature);
    add_matrix(b, {{1, 2, 3}}, 0x301, signature);
    add_frame(b, 0.01, {{100, 0.5f, 0}});
    return sdif_bytes(b);
}

// The second frame's matrix has data type 8, the float64 type that breakpoint_frames also writes,
// so the element size changes from one frame to the next.
static Bytes double_data()
{
    SdifBuilder b = sdif_file();
    add_frame(b, 0.01, {{100, 0.5f, 0}});
    begin_frame(b, 0.02, 0, 1);
    add_matrix(b, {{100, 0.5f, 0}, {200, 0.5f, 0}}, 8);
    return sdif_bytes(b);
}

static Bytes odd_values()
{
    SdifBuilder b = sdif_file();
    // NaN and infinity each appear in all three columns, and the rows at 100 and 200 keep a usable
    // frequency beside their bad values.
    add_frame(b, 0.01, {{NAN, 0.5f, 0}, {100, NAN, INFINITY}, {200, INFINITY, NAN}, {INFINITY, 0.5f, 0}});
    add_frame(b, 1e300, {{100, 0.5f, 1e30f}, {200, 0.5f, -1e30f}});
    // Time runs backwards here, from 1e300 to -1e300, and then returns to 5.0 in the last frame.
    add_frame(b, -1e300, {{100, 0.5f, 0}});
    // 1e-45f rounds to the smallest subnormal float and 3e38f lies just below the largest finite
    // one, so both frequencies are still positive and finite.
    add_frame(b, 5.0, {{1e-45f, 0.5f, 0}, {3e38f, 1e38f, 0}});
    return sdif_bytes(b);
}

static Bytes skipped_frames()
{
    SdifBuilder b = sdif_file();
    add_frame(b, 0.01, {{100, 0.5f, 0}}, 0);
    add_frame(b, 0.02, {{100, 0.5f, 0}}, 1);
    // This frame announces no matrices and none is added. The 16 equals what time, stream and
    // matrix count take by themselves: 8 + 4 + 4 bytes.
    begin_frame(b, 0.03, 2, 0, "1TRC", 16);
    add_frame(b, 0.04, {{100, 0.5f, 0}}, 0);
    return sdif_bytes(b);
}

// Frames whose rows are out of frequency order, repeated, or not positive
// and finite, as files of other analysers hold them.
static Bytes unsorted_rows()
{
    SdifBuilder b = sdif_file();
    // These are the rows of worked_example's first frame in another order, so sorting them gives
    // 100, 200, 300.
    add_frame(b, 0.01, {{300, 0.125f, 0}, {100, 0.5f, 0}, {200, 0.25f, 0}});
    // Only the two rows at 100 have a positive, finite frequency, and they differ in amplitude, so
    // it matters which of them a reader keeps.
    add_frame(b, 0.02, {{100, 0.5f, 0}, {100, 0.75f, 0}, {-5, 0.25f, 0}, {NAN, 0.1f, 0}, {0, 0.1f, 0}});
    add_frame(b, 0.03, {{101, 0.5f, 0}, {201, 0.25f, 0}});
    return sdif_bytes(b);
}

static Bytes harmonic_frames()
{
    SdifBuilder b = sdif_file();
    // Counting from 1 puts the frames at 0.01, 0.02 and 0.03. Each holds the first three multiples
    // of 220 Hz.
    for (int k = 1; k <= 3; k++) {
        begin_frame(b, 0.01 * k, 0, 1, "1HRM");
        add_matrix(b, {{220, 0.5f, 0}, {440, 0.25f, 0.5f}, {660, 0.125f, 1}}, 4, "1HRM");
    }
    return sdif_bytes(b);
}

// Breakpoint frames of float64 rows: index, frequency, amplitude, phase,
// distortion and the breakpoint's time offset from its frame's time.
static Bytes breakpoint_frames()
{
    SdifBuilder b = sdif_file();
    const double rows[][6] = {{1, 220, 0.5, 0, 0, 0.001}, {2, 445, 0.25, 1, 0, 0.004}, {1, 221, 0.5, 2, 0, 0.0}};
    for (int k = 0; k < 3; k++) {
        begin_frame(b, 0.01 * (k + 1), 0, 1, "RBEP");
        // The matrix is written by hand: signature, data type, row count, column count, then the
        // values. A row takes 6 * 8 = 48 bytes, so the data ends on a multiple of 8 and needs no
        // padding.
        put_text(b.bytes, "RBEP");
        put_be32(b.bytes, 8);
        put_be32(b.bytes, 3 - k);
        put_be32(b.bytes, 6);
        // The bound must equal the row count written above. The frames hold 3, 2 and 1 rows, and
        // the first has index 1 twice.
        for (int r = 0; r < 3 - k; r++)
            for (double v : rows[r])
                put_be_double(b.bytes, v);
    }
    return sdif_bytes(b);
}

// Both strings take the full 79 bytes, which is 80 with the NUL and still allowed. The 0xff bytes
// also test a reader that handles characters as signed values.
static HeadFile long_strings_head()
{
    HeadFile head = default_head();
    head.strings[0] = std::string(HEAD_STRING_LONGEST, 'a');
    head.strings[8] = std::string(HEAD_STRING_LONGEST, '\xff');
    return head;
}

// A record per case the MQ readers tell apart: links forward, none, out of
// range and negative; zero and non-finite values; an empty record.
static std::vector<MqRecordRows> linked_records()
{
    // The columns are amplitude, frequency, phase and link, where a link of 0 means none. The 7 is
    // out of range because the record after it is empty.
    return {
        {{0.0f, 100.0f, 0.0f, 1}, {0.0f, 200.0f, 0.5f, 2}, {0.0f, 300.0f, 1.0f, 0}},
        {{0.5f, 101.0f, 0.1f, 1}, {0.25f, 201.0f, 0.6f, 3}, {0.125f, 301.0f, -3.0f, -1}},
        {{0.0f, 102.0f, 0.2f, 0}, {NAN, INFINITY, NAN, 0}, {0.5f, 0.0f, 0.0f, 7}},
        {},
        {{1e30f, 1e-30f, 3.14f, 0}},
    };
}

// Two whole records come first, so the tail is read as the start of a third and the reader has
// already delivered peaks when it meets the fault.
static Bytes mq_with_tail(const std::vector<unsigned char> &tail)
{
    Bytes b = mq_bytes(default_head(), {{{0.5f, 100.0f, 0.0f, 1}}, {{0.5f, 100.0f, 0.0f, 0}}});
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

static Bytes wide_record()
{
    MqRecordRows rows;
    // 300 is 0x012c, so both bytes of the framelen count. Each peak links to the same place in the
    // next record, and every seventh amplitude is 0.
    for (int i = 0; i < 300; i++)
        rows.push_back({0.01f * static_cast<float>(i % 7), 50.0f * static_cast<float>(i + 1), 0.0f,
                        static_cast<int16_t>(i + 1)});
    return mq_bytes(default_head(), {rows, rows});
}

// The bytes are taken by value, so the caller's copy stays whole. drop must not exceed the size,
// or the unsigned subtraction wraps round to a huge length.
static Bytes cut(Bytes bytes, size_t drop)
{
    bytes.resize(bytes.size() - drop);
    return bytes;
}

// An argument list, each argument ended by a NUL.
static Bytes arguments(const std::vector<std::string> &words)
{
    Bytes b;
    for (const std::string &w : words) {
        b.insert(b.end(), w.begin(), w.end());
        b.push_back(0);
    }
    return b;
}

// Writes the low bytes of value, lowest first, as WAV needs and unlike the big-endian SDIF and MQ
// fields: 0x1234 in 2 bytes becomes 34 12. bytes may be at most 4.
static void put_le(Bytes &out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// A WAV file of a decaying 440 Hz tone: bits 16 (PCM) or 32 (float), at
// rate, of frames samples on each of channels.
static Bytes wav_tone(int bits, int rate, int channels, int frames)
{
    // The samples are built before the header because two of its fields hold their total length.
    Bytes body;
    for (int n = 0; n < frames; n++)
        for (int c = 0; c < channels; c++) {
            // The decay is in seconds, falling to 1/e after 0.05 s at any rate. Channel c sounds
            // at 440 * (c + 1) Hz, so swapped channels can be told apart.
            double x = 0.5 * std::exp(-20.0 * n / rate) * std::sin(2 * 3.14159265358979 * 440 * (c + 1) * n / rate);
            if (bits == 16) {
                // The peak of 0.5 keeps the product within 16 bits. A negative sample keeps its
                // two's complement pattern: -0.25 becomes -8191, or 0xe001.
                put_le(body, static_cast<uint32_t>(static_cast<int16_t>(x * 32767)) & 0xffff, 2);
            } else {
                float f = static_cast<float>(x);
                uint32_t u;
                std::memcpy(&u, &f, 4);
                put_le(body, u, 4);
            }
        }
    Bytes b;
    put_text(b, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the data chunk's header make 36. With 400 mono 16-bit samples it is 836.
    put_le(b, static_cast<uint32_t>(36 + body.size()), 4);
    put_text(b, "WAVEfmt ");
    put_le(b, 16, 4);
    put_le(b, bits == 16 ? 1 : 3, 2);
    put_le(b, static_cast<uint32_t>(channels), 2);
    put_le(b, static_cast<uint32_t>(rate), 4);
    // Bytes per second, then bytes per sample frame: for 11025 Hz stereo float these are 88200 and
    // 8.
    put_le(b, static_cast<uint32_t>(rate * channels * bits / 8), 4);
    put_le(b, static_cast<uint32_t>(channels * bits / 8), 2);
    put_le(b, static_cast<uint32_t>(bits), 2);
    put_text(b, "data");
    put_le(b, static_cast<uint32_t>(body.size()), 4);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

static void write_seeds(const std::string &dir, const std::vector<Seed> &seeds)
{
    // Parent folders are made too, and an existing folder is no error, so the program can run
    // again on the same directory.
    std::filesystem::create_directories(dir);
    for (const Seed &seed : seeds)
        write_file(dir + "/" + seed.name, seed.bytes);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds directory\n");
        return 2;
    }
    std::string dir = argv[1];
    write_seeds(dir + "/sdif", {
                                   {"header_only.sdif", header_only()},
                                   {"worked_example.sdif", worked_example()},
                                   {"multi_stream.sdif", multi_stream_sample()},
                                   {"first_frame_1typ.sdif", foreign_first_frame("1TYP")},
                                   {"first_frame_1nvt.sdif", foreign_first_frame("1NVT")},
                                   {"double_data.sdif", double_data()},
                                   {"odd_values.sdif", odd_values()},
                                   {"skipped_frames.sdif", skipped_frames()},
                                   {"unsorted_rows.sdif", unsorted_rows()},
                                   {"harmonic_frames.sdif", harmonic_frames()},
                                   {"breakpoint_frames.sdif", breakpoint_frames()},
                               });
    Bytes linked = mq_bytes(default_head(), linked_records());
    // The tails end in half a framelen, in 3 bytes of the 28 that two peaks need, and in framelens
    // of 7169 and -1. Dropping 3 bytes from a bare header leaves one byte of its last value.
    write_seeds(dir + "/mq", {
                                 {"header_only.mq", mq_bytes(default_head(), {})},
                                 {"linked.mq", linked},
                                 {"long_strings.mq", mq_bytes(long_strings_head(), linked_records())},
                                 {"wide_record.mq", wide_record()},
                                 {"cut_framelen.mq", mq_with_tail({0x00})},
                                 {"cut_peaks.mq", mq_with_tail({0x00, 0x02, 0x3f, 0x00, 0x00})},
                                 {"framelen_over_cap.mq", mq_with_tail({0x1c, 0x01})},
                                 {"framelen_negative.mq", mq_with_tail({0xff, 0xff})},
                                 {"cut_values.mq", cut(mq_bytes(default_head(), {}), 3)},
                                 {"sdif_file.mq", worked_example()},
                             });
    Bytes too_long = head_bytes(default_head());
    // The 80 bytes run straight into the first string, so it passes the limit of 79 whatever the
    // default holds.
    too_long.insert(too_long.begin(), HEAD_STRING_LONGEST + 1, 'x');
    write_seeds(dir + "/head", {
                                   {"default.head", head_bytes(default_head())},
                                   {"long_strings.head", head_bytes(long_strings_head())},
                                   {"string_too_long.head", too_long},
                                   {"cut_values.head", cut(head_bytes(default_head()), 1)},
                               });
    // The cut file keeps 299 of its 400 sample bytes, ending in the middle of a sample while the
    // header still promises 400.
    write_seeds(dir + "/wav", {
                                  {"tone16.wav", wav_tone(16, 8000, 1, 400)},
                                  {"float_stereo.wav", wav_tone(32, 11025, 2, 300)},
                                  {"shorter_than_a_hop.wav", wav_tone(16, 8000, 1, 20)},
                                  {"no_samples.wav", wav_tone(16, 8000, 1, 0)},
                                  {"cut_samples.wav", cut(wav_tone(16, 8000, 1, 200), 101)},
                              });
    // The program name is left out because the fuzz target puts it in front itself. The lists
    // cover both ways of giving an option its value, and a file name that starts with a dash after
    // "--".
    write_seeds(dir + "/args", {
                                   {"plain", arguments({"out.head"})},
                                   {"from", arguments({"--from", "in.mq", "out.head"})},
                                   {"strings", arguments({"--string", "1=tone.wav", "--string=9=x", "--value9",
                                                          "0xCAFEBABE", "out.head"})},
                                   {"string_10", arguments({"--string", "10=x", "out.head"})},
                                   {"help", arguments({"--help"})},
                                   {"dashes", arguments({"--", "-out.head"})},
                               });
    return 0;
}

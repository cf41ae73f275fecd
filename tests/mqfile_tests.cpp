// The analysis header reader and writer, and MQ frame records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mqfile/analysis_header.h"
#include "linking/frame_write.h"
#include "mqfile/frame_writer.h"
#include "mqfile/mq_reader.h"
#include "byte_order/byte_order.h"
#include "support/fixture_builder.h"
#include "support/mq_builder.h"
#include "support/sample_inputs.h"

namespace {

// Takes the stream's current position as the length, so call it right after the last write, before
// anything seeks. The stream stays open and the caller closes it.
Bytes contents(FILE *f)
{
    std::fflush(f);
    long end = std::ftell(f);
    // Standard C requires a flush or a reposition between writing and reading on one stream; this
    // also brings the read back to the first byte.
    std::rewind(f);
    Bytes bytes(static_cast<size_t>(end));
    if (end > 0) {
        EXPECT_EQ(static_cast<size_t>(end), std::fread(bytes.data(), 1, bytes.size(), f));
    }
    return bytes;
}

// Writes the peaks as one frame record and returns the bytes written and
// what standard output showed.
Bytes write_frame(const std::vector<MqPeak> &peaks, std::string *shown = nullptr)
{
    MqFrameOutput output = {std::tmpfile(), new_frame_buffer(), host_needs_swap()};
    testing::internal::CaptureStdout();
    // The loop stops at MQ_MAX_PEAKS so that no peak is put beyond the limit, while the call after
    // it gets the uncapped count. The reduction, and the message on standard output, are therefore
    // left to write_mq_frame.
    for (size_t i = 0; i < peaks.size() && i < MQ_MAX_PEAKS; i++)
        put_mq_peak(output, i, peaks[i]);
    write_mq_frame(output, peaks.size());
    std::string out = testing::internal::GetCapturedStdout();
    if (shown != nullptr)
        *shown = out;
    Bytes bytes = contents(output.out);
    std::fclose(output.out);
    free_frame_buffer(output.buffer);
    return bytes;
}

// The second field numbers the peaks from 1, so a value read back from a record tells which peak
// it came from. Counts such as 70000 are still exact in a float.
std::vector<MqPeak> peaks_of_size(size_t n)
{
    std::vector<MqPeak> peaks;
    for (size_t i = 0; i < n; i++)
        peaks.push_back({1.0f, static_cast<float>(i + 1), 0.0f, 0});
    return peaks;
}

} // namespace

TEST(FrameWriter, OnePeakRecord)
{
    // Big-endian throughout: framelen 1 in two bytes, then 0.5 (3F000000), 64.0 (42800000), 1.0
    // (3F800000) and the two-byte link 3, which makes 2 + 14 = 16 bytes.
    Bytes expected = {0x00, 0x01, 0x3F, 0x00, 0x00, 0x00, 0x42, 0x80, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, 0x00, 0x03};
    EXPECT_EQ(expected, write_frame({{0.5f, 64.0f, 1.0f, 3}}));
}

TEST(FrameWriter, EmptyFrameIsTwoZeroBytes)
{
    EXPECT_EQ((Bytes{0, 0}), write_frame({}));
}

TEST(FrameWriter, CapsAtTheRecordLimit)
{
    struct Case {
        size_t peaks;
        const char *shown;
    };
    // 7168 is the largest count that passes silently and 7169 the first one reduced. 70000 does
    // not fit in 16 bits: cut down to them before the check it would be 4464 and pass as valid.
    for (Case c : {Case{7168, ""}, Case{7169, "framelen reduced to 7168\n"}, Case{70000, "framelen reduced to 7168\n"}}) {
        std::string shown;
        Bytes bytes = write_frame(peaks_of_size(c.peaks), &shown);
        EXPECT_EQ(c.shown, shown) << c.peaks;
        // An assertion that stops the test, because the lines below index into the bytes: 2 + 7168
        // * 14 = 100354.
        ASSERT_EQ(2 + 7168 * 14u, bytes.size()) << c.peaks;
        // The framelen written is the reduced one: 0x1C00 is 7168.
        EXPECT_EQ(0x1C, bytes[0]);
        EXPECT_EQ(0x00, bytes[1]);
        EXPECT_EQ(7168.0f, get_be_float(bytes, 2 + 7167 * 14 + 4));   // the 7168th peak is the last one written
    }
}

namespace {

HeadFile head_with(const std::vector<std::string> &strings)
{
    HeadFile head = default_head();
    head.strings = strings;
    return head;
}

// Closes the stream before returning, so the header has to stand without it. The strings belong to
// the caller, who frees them after a failed read too.
int read_header(const Bytes &bytes, AnalysisHeader *header)
{
    FILE *f = stream_of(bytes);
    int result = read_analysis_header(f, header);
    std::fclose(f);
    return result;
}

} // namespace

TEST(AnalysisHeader, StringBounds)
{
    struct Case {
        const char *name;
        std::string text;
        bool accepted;
    };
    for (const Case &c : {Case{"empty", "", true}, Case{"79 characters", std::string(79, 'a'), true},
                          Case{"80 characters", std::string(80, 'a'), false}}) {
        // Both branches end in exactly one NUL. The 'z' added after it shows whether the reader
        // stops right behind the NUL or takes a byte too many.
        Bytes bytes = c.text.empty() ? Bytes{0} : Bytes(c.text.begin(), c.text.end());
        if (!c.text.empty())
            bytes.push_back(0);
        bytes.push_back('z');
        FILE *f = stream_of(bytes);
        char *text = nullptr;
        int count = read_head_string(f, &text);
        if (c.accepted) {
            // The count includes the NUL: 1 for the empty string, 80 for 79 characters. The buffer
            // holds one byte more than that, which is why text[count] may be read below.
            EXPECT_EQ(static_cast<int>(c.text.size()) + 1, count) << c.name;
            ASSERT_NE(nullptr, text) << c.name;
            EXPECT_EQ(c.text, text) << c.name;
            EXPECT_EQ(0, text[count]) << c.name;   // the spare zero byte
            EXPECT_EQ('z', std::fgetc(f)) << c.name;
        } else {
            EXPECT_EQ(-1, count) << c.name;
            // A refused string leaves the pointer null, so the free below does nothing in that
            // case.
            EXPECT_EQ(nullptr, text) << c.name;
        }
        std::free(text);
        std::fclose(f);
    }
    char *text = nullptr;
    FILE *f = stream_of({'a', 'b'});   // ends before its NUL
    EXPECT_EQ(-1, read_head_string(f, &text));
    std::fclose(f);
}

TEST(AnalysisHeader, RoundTripReproducesTheBytes)
{
    HeadFile head = head_with({"a", "", "bb", "ccc", "d", "e", "f", "g", "h", "date"});
    Bytes bytes = head_bytes(head);
    Bytes with_tail = bytes;
    with_tail.push_back(0xEE);   // whatever follows value 10 is not read
    AnalysisHeader header = {};
    ASSERT_EQ(0, read_header(with_tail, &header));
    EXPECT_EQ(22050.0f, header_float(&header, HV_SRATE));
    EXPECT_EQ(512, header_int(&header, HV_FFTLEN));
    FILE *out = std::tmpfile();
    ASSERT_EQ(0, write_analysis_header(out, &header));
    // Compared with the bytes without the 0xEE tail, so the empty second string and the differing
    // string lengths must all come back exactly.
    EXPECT_EQ(bytes, contents(out));
    // Checked again after the write: on a little-endian host, a 512 left in file order would read
    // as 131072.
    EXPECT_EQ(512, header_int(&header, HV_FFTLEN));   // values back in host order
    std::fclose(out);
    free_header_strings(&header);
}

TEST(AnalysisHeader, ShortHeadFilesFail)
{
    Bytes bytes = head_bytes(default_head());
    // Each number is how many bytes are kept: none, a few, all the strings but none of the ten
    // 4-byte values, and everything except the last byte of value 10.
    for (size_t cut : {size_t{0}, size_t{5}, bytes.size() - 40, bytes.size() - 1}) {
        AnalysisHeader header = {};
        EXPECT_EQ(-1, read_header(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)), &header)) << cut;
        free_header_strings(&header);
    }
}

// The streaming reader delivers the records one at a time and says where a
// file stops short.
TEST(MqReader, StreamsRecordsAndTellsWhereTheyStop)
{
    HeadFile head = default_head();
    Bytes mq = mq_bytes(head, {{{0, 100, 0, 1}}, {{0.5f, 101, 1, 1}, {0.25f, 300, 2, 0}}, {}});
    struct Case {
        size_t cut;   // bytes removed from the end
        long records;
        // The records take 16, 30 and 2 bytes. Cutting 1 byte halves the last framelen; cutting 2
        // removes the empty record whole, which looks like a clean end; cutting 3 also takes the
        // last byte of the second record's peaks, leaving one record.
        RecordsEnding ending;
    } cases[] = {{0, 3, RECORDS_END_CLEAN}, {1, 2, RECORDS_END_IN_FRAMELEN}, {2, 2, RECORDS_END_CLEAN},
                 {3, 1, RECORDS_END_IN_PEAKS}};
    for (const Case &c : cases) {
        Bytes bytes(mq.begin(), mq.end() - static_cast<long>(c.cut));
        FILE *f = stream_of(bytes);
        MqReader reader;
        ASSERT_EQ(0, open_mq_reader(&reader, f));
        EXPECT_EQ(static_cast<long>(mq_bytes_header_length(head)), reader.header_length);
        MqRecord record;
        long n = 0;
        while (read_mq_record(&reader, &record) == 1) {
            // Only the second record has two peaks to look at. With 3 bytes cut it is never
            // delivered and this block does not run.
            if (n == 1) {
                ASSERT_EQ(2u, record.size());
                EXPECT_EQ(101.0f, record[0].freq);
                EXPECT_EQ(0, record[1].link);
            }
            n++;
        }
        EXPECT_EQ(c.records, n) << c.cut;
        EXPECT_EQ(c.ending, reader.ending) << c.cut;
        // Reading on after the end must give 0 again, whether the records ended cleanly or not.
        EXPECT_EQ(0, read_mq_record(&reader, &record));
        // Closing the reader leaves the stream to the caller, who closes it separately.
        close_mq_reader(&reader);
        std::fclose(f);
    }
}

// A framelen from 0 to 7168 reads, whatever lies beyond it is where the
// records stop: the reader says which framelen it found.
TEST(MqReader, FramelenBounds)
{
    HeadFile head = default_head();
    struct Case {
        uint16_t framelen;
        long records;
        RecordsEnding ending;
    } cases[] = {{7168, 1, RECORDS_END_CLEAN}, {7169, 0, RECORDS_END_BAD_FRAMELEN}, {0xffff, 0, RECORDS_END_BAD_FRAMELEN},
                 {0, 1, RECORDS_END_CLEAN}};
    for (const Case &c : cases) {
        // Starts from a header without records and appends the framelen by hand, high byte first,
        // so that values the reader refuses can be put in the file.
        Bytes bytes = mq_bytes(head, {});
        bytes.push_back(static_cast<unsigned char>(c.framelen >> 8));
        bytes.push_back(static_cast<unsigned char>(c.framelen & 0xff));
        // The peaks of up to 7169: a framelen refused is not refused for want
        // of them.
        bytes.resize(bytes.size() + 14 * std::min<size_t>(c.framelen, 7169), 0);
        FILE *f = stream_of(bytes);
        MqReader reader;
        ASSERT_EQ(0, open_mq_reader(&reader, f));
        MqRecord record;
        long n = 0;
        while (read_mq_record(&reader, &record) == 1)
            n++;
        EXPECT_EQ(c.records, n) << c.framelen;
        EXPECT_EQ(c.ending, reader.ending) << c.framelen;
        // The refused framelen is reported as a signed 16-bit number: 0xffff comes back as -1,
        // 7169 as itself.
        if (c.ending == RECORDS_END_BAD_FRAMELEN)
            EXPECT_EQ(static_cast<int16_t>(c.framelen), reader.bad_framelen) << c.framelen;
        else
            EXPECT_EQ(static_cast<size_t>(c.framelen), record.size()) << c.framelen;
        close_mq_reader(&reader);
        std::fclose(f);
    }
}

TEST(MqReader, RefusesAnSdifFileButNotAStringThatBeginsWithSdif)
{
    SdifBuilder b = sdif_file();
    add_frame(b, 0.1, {{100, 1, 0}});
    FILE *f = stream_of(sdif_bytes(b));
    MqReader reader;
    EXPECT_EQ(-1, open_mq_reader(&reader, f));
    EXPECT_EQ(HEADER_IS_SDIF, reader.header_fault);
    // The reader is closed after a failed open as well as after a good one.
    close_mq_reader(&reader);
    std::fclose(f);

    HeadFile head = default_head();
    // The first four bytes match an SDIF file's, but text follows them, so those letters alone
    // must not be enough to refuse the file.
    head.strings[0] = "SDIF files analysed";
    f = stream_of(mq_bytes(head, {}));
    MqReader named;
    EXPECT_EQ(0, open_mq_reader(&named, f));
    close_mq_reader(&named);
    std::fclose(f);
}

// Each sound format is told by its magic and the fields that follow it; a
// head file whose first string merely begins with the same letters, or a
// RIFF or FORM file of another kind, is read as an MQ file would be.
TEST(MqReader, RefusesSoundFilesButNotStringsThatBeginLikeThem)
{
    for (const SoundFileStart &sound : sound_file_starts()) {
        FILE *f = stream_of(sound.bytes);
        MqReader reader;
        EXPECT_EQ(-1, open_mq_reader(&reader, f)) << sound.format;
        EXPECT_EQ(HEADER_IS_SOUND, reader.header_fault) << sound.format;
        close_mq_reader(&reader);
        std::fclose(f);
    }
    // Near misses: WAVE at offset 12 and AIFF at offset 7 instead of 8, "WAV" with the string's
    // NUL as its fourth byte, AIFX one letter off, and bare magics followed directly by a NUL.
    for (const char *text : {"RIFF take 1 WAVE", "RIFFtakeWAV", "RF64", "FORM 1 AIFF", "FORM1234AIFX", "fLaC", "fLaC file",
                             "OggS", "OggS take"}) {
        HeadFile head = default_head();
        head.strings[0] = text;
        FILE *f = stream_of(mq_bytes(head, {}));
        MqReader reader;
        EXPECT_EQ(0, open_mq_reader(&reader, f)) << text;
        EXPECT_EQ(HEADER_WHOLE, reader.header_fault) << text;
        close_mq_reader(&reader);
        std::fclose(f);
    }
    // A RIFF file of another form, cut to its first chunk: not a sound file,
    // so an MQ header that does not read.
    Bytes avi = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' ', 'L', 'I', 'S', 'T'};
    FILE *f = stream_of(avi);
    MqReader reader;
    EXPECT_EQ(-1, open_mq_reader(&reader, f));
    EXPECT_EQ(HEADER_STRING_CUT, reader.header_fault);
    close_mq_reader(&reader);
    std::fclose(f);
}

// Byte-order primitives and the SDIF reader, on streams built in memory.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "byte_order/byte_order.h"
#include "sdif/sdif_error.h"
#include "sdif/sdif_reader.h"
#include "sdif/sdif_writer.h"
#include "support/fixture_builder.h"

// The error text is state kept between calls, so this expects that no reader failure came before
// it in the process.
TEST(SdifError, StartsCool)
{
    EXPECT_STREQ("Everything's cool", sdif_error_text());
}

TEST(ByteOrder, SwapsReverseBytesAndUndoThemselves)
{
    unsigned char four[] = {1, 2, 3, 4};
    swap32(four);
    EXPECT_EQ(0, std::memcmp(four, "\x04\x03\x02\x01", 4));
    swap32(four);
    EXPECT_EQ(0, std::memcmp(four, "\x01\x02\x03\x04", 4));
    unsigned char two[] = {1, 2};
    swap16(two);
    EXPECT_EQ(0, std::memcmp(two, "\x02\x01", 2));
    swap16(two);
    EXPECT_EQ(0, std::memcmp(two, "\x01\x02", 2));
    // Holds on a little-endian host only.
    EXPECT_EQ(1, host_needs_swap());
}

TEST(ByteOrder, ReadsBigEndianValuesIntoHostOrder)
{
    // The bytes are 00000008 for the integer 8, 3F800000 for 1.0f and 3FE0000000000000 for 0.5.
    // Together they use up the 16 bytes, so the two reads at the end find nothing.
    FILE *f = stream_of({0, 0, 0, 8, 0x3F, 0x80, 0, 0, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0});
    int32_t i = 0;
    float x = 0;
    double d = 0;
    EXPECT_EQ(1u, read_be32(&i, 1, f));
    EXPECT_EQ(1u, read_be32(&x, 1, f));
    EXPECT_EQ(1u, read_be64(&d, 1, f));
    EXPECT_EQ(8, i);
    EXPECT_EQ(1.0f, x);
    EXPECT_EQ(0.5, d);
    EXPECT_EQ(0u, read_be32(&i, 1, f));   // at end of file
    EXPECT_EQ(0u, read_be64(&d, 1, f));
    std::fclose(f);
}

// The values at a place in memory, which need not be aligned, read as the
// file's big-endian bytes say: every byte in its place.
TEST(ByteOrder, ValuesInMemoryReadBigEndianAtAnyPlace)
{
    // The leading 0xAA moves the values to offsets 1 and 9 and would show in the result if a read
    // began a byte early. The second group is the double nearest to -pi.
    const unsigned char bytes[] = {0xAA, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                   0xC0, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18};
    EXPECT_EQ(UINT64_C(0x0123456789ABCDEF), be64_at(bytes + 1));
    EXPECT_EQ(UINT32_C(0x01234567), be32_at(bytes + 1));
    EXPECT_EQ(-3.141592653589793, be_double_at(bytes + 9));
}

TEST(ByteOrder, ZeroCountLeavesDestinationUntouched)
{
    FILE *f = stream_of({1, 2, 3, 4});
    // 77 is a marker: a read of zero values must neither store anything nor count anything,
    // although the stream has four bytes to give.
    int32_t i = 77;
    EXPECT_EQ(0u, read_be32(&i, 0, f));
    EXPECT_EQ(77, i);
    std::fclose(f);
}

TEST(ByteOrder, LargeRequestsAreReadInChunksInFileOrder)
{
    // 1024 four-byte values fill exactly 4096 bytes, 1025 go one value beyond and 3000 need
    // several such blocks. The values k * 7 + 1 all differ, so a block lost, repeated or out of
    // order is caught at the first wrong index.
    for (size_t n : {1024u, 1025u, 3000u}) {
        Bytes bytes;
        for (size_t k = 0; k < n; k++)
            put_be32(bytes, static_cast<int32_t>(k * 7 + 1));
        FILE *f = stream_of(bytes);
        std::vector<int32_t> values(n);
        EXPECT_EQ(n, read_be32(values.data(), n, f));
        for (size_t k = 0; k < n; k++)
            ASSERT_EQ(static_cast<int32_t>(k * 7 + 1), values[k]) << "n=" << n << " k=" << k;
        std::fclose(f);
    }
    Bytes bytes;
    // 513 doubles likewise go one value beyond 4096 bytes; the last one, 512 + 0.25, is the value
    // past that boundary.
    for (int k = 0; k < 513; k++)
        put_be_double(bytes, k + 0.25);
    FILE *f = stream_of(bytes);
    std::vector<double> doubles(513);
    EXPECT_EQ(513u, read_be64(doubles.data(), 513, f));
    EXPECT_EQ(512.25, doubles[512]);
    std::fclose(f);
}

TEST(ByteOrder, PartialTrailingValueIsNotCounted)
{
    // Six bytes hold one whole value and half of another. The count returned covers whole values
    // only, and v[1] is left unchecked because nothing is promised about it.
    FILE *f = stream_of({0, 0, 0, 5, 0, 0});
    int32_t v[2] = {0, 0};
    EXPECT_EQ(1u, read_be32(v, 2, f));
    EXPECT_EQ(5, v[0]);
    std::fclose(f);
}

// Each case: a file header and the error text opening it must give.
struct HeaderCase {
    const char *name;
    Bytes bytes;
    const char *text;   // null: accepted
};

// Builds a valid header of size 8 first and then overwrites only the size field, bytes 4 to 7 in
// big-endian order, so that the announced size can disagree with the bytes present. A size of -8
// becomes FF FF FF F8. The extra zero bytes supply the content that a size above 8 announces.
static Bytes header(int32_t size, int32_t version, int32_t types, size_t extra = 0)
{
    SdifBuilder b = sdif_file(8, version, types);
    Bytes bytes = b.bytes;
    bytes[4] = static_cast<unsigned char>(size >> 24);
    bytes[5] = static_cast<unsigned char>(size >> 16);
    bytes[6] = static_cast<unsigned char>(size >> 8);
    bytes[7] = static_cast<unsigned char>(size);
    bytes.resize(bytes.size() + extra, 0);
    return bytes;
}

TEST(SdifReader, FileHeaderChecks)
{
    const char *bad = "Bad SDIF header";
    const char *obsolete = "Obsolete SDIF file from an old version of SDIF";
    Bytes cut_after_version = header(8, 2, 1);
    // Twelve bytes are the magic, the size and the format version. Version 2 alone would give the
    // obsolete text, but with the types version absent the header must be reported as bad.
    cut_after_version.resize(12);
    Bytes wrong_magic = header(8, 3, 1);
    wrong_magic[0] = 'X';
    std::vector<HeaderCase> cases = {
        {"empty file", {}, bad},
        {"wrong magic", wrong_magic, bad},
        {"size 12", header(12, 3, 1, 4), bad},
        {"size 0", header(0, 3, 1), bad},
        {"negative size", header(-8, 3, 1), bad},
        {"size 12 beats old version", header(12, 2, 1, 4), bad},
        {"format version 2", header(8, 2, 1), obsolete},
        {"types version 0", header(8, 3, 0), obsolete},
        {"ends after the format version", cut_after_version, bad},
        {"plain header", header(8, 3, 1), nullptr},
        {"header size 16", header(16, 3, 1, 8), nullptr},
    };
    for (const HeaderCase &c : cases) {
        FILE *f = stream_of(c.bytes);
        int ok = check_file_header(f);
        if (c.text == nullptr) {
            EXPECT_EQ(1, ok) << c.name;
            // An accepted header must be consumed whole: 16 bytes for the plain one and 24 for the
            // one of size 16, whose additional 8 bytes have to be skipped to reach the first
            // frame.
            EXPECT_EQ(static_cast<long>(c.bytes.size()), std::ftell(f)) << c.name;
        } else {
            EXPECT_EQ(0, ok) << c.name;
            EXPECT_STREQ(c.text, sdif_error_text()) << c.name;
        }
        std::fclose(f);
    }
}

TEST(SdifReader, MissingFileGivesTheSystemText)
{
    EXPECT_EQ(nullptr, open_sdif_input("/nonexistent/dir/in.sdif"));
    EXPECT_STREQ(std::strerror(ENOENT), sdif_error_text());
}

TEST(SdifReader, FrameHeaderEndAndFailure)
{
    SdifBuilder b = sdif_file();
    // The announced size of 40 has no matrices behind it; the header reader reports the number
    // without needing the data, so the next read meets the end of the file.
    begin_frame(b, 0.25, 7, 2, "1TRC", 40);
    Bytes bytes = sdif_bytes(b);
    FILE *f = stream_of(bytes);
    ASSERT_EQ(1, check_file_header(f));
    SdifFrameHeader h;
    ASSERT_EQ(1, read_frame_header(&h, f));
    EXPECT_TRUE(same_signature(h.signature, "1TRC"));
    EXPECT_EQ(40, h.size);
    EXPECT_EQ(0.25, h.time_tag);
    EXPECT_EQ(7, h.stream_id);
    EXPECT_EQ(2, h.matrix_count);
    EXPECT_EQ(0, read_frame_header(&h, f));   // clean end
    std::fclose(f);

    // One to three bytes cannot fill a signature, and the reader treats them like a clean end,
    // returning 0 and not -1.
    for (size_t stray = 1; stray <= 3; stray++) {
        Bytes cut(bytes.begin(), bytes.begin() + 16 + static_cast<long>(stray));
        FILE *g = stream_of(cut);
        check_file_header(g);
        EXPECT_EQ(0, read_frame_header(&h, g)) << stray;
        std::fclose(g);
    }
    // Ten bytes past the file header cover the signature, the size and two bytes of the time tag.
    // Once the signature has been read, running out is a failure, -1.
    Bytes in_time_tag(bytes.begin(), bytes.begin() + 16 + 10);
    FILE *g = stream_of(in_time_tag);
    check_file_header(g);
    EXPECT_EQ(-1, read_frame_header(&h, g));
    std::fclose(g);
}

TEST(SdifReader, RowsTakeSixteenBytesWhateverTheColumns)
{
    Bytes bytes;
    put_text(bytes, "1TRC");
    put_be32(bytes, 4);
    put_be32(bytes, 2);
    // The rows below still carry four floats each. Were the reader to follow the announced six
    // columns, the second row would start at the wrong float and its index would not be 2.
    put_be32(bytes, 6);   // six columns announced
    for (float v : {1.0f, 440.0f, 0.5f, 0.25f, 2.0f, 880.0f, 0.125f, -1.0f})
        put_be_float(bytes, v);
    put_be_float(bytes, 3.0f);   // a row cut short
    FILE *f = stream_of(bytes);
    SdifMatrixHeader m;
    ASSERT_EQ(1, read_matrix_header(&m, f));
    EXPECT_EQ(4, m.data_type);
    EXPECT_EQ(2, m.rows);
    EXPECT_EQ(6, m.columns);
    unsigned char block[3 * TRACK_ROW_BYTES];
    ASSERT_EQ(2, read_track_row_block(f, block, 3));   // the row cut short is not counted
    EXPECT_EQ(440.0f, track_row_value(block, TRACK_FREQUENCY));
    const unsigned char *second = block + TRACK_ROW_BYTES;
    EXPECT_EQ(2.0f, track_row_value(second, TRACK_INDEX));
    EXPECT_EQ(880.0f, track_row_value(second, TRACK_FREQUENCY));
    EXPECT_EQ(0.125f, track_row_value(second, TRACK_AMPLITUDE));
    EXPECT_EQ(-1.0f, track_row_value(second, TRACK_PHASE));
    // What may remain of the cut row is too short for a matrix header, and unlike a frame header
    // at the end of the file this gives -1.
    EXPECT_EQ(-1, read_matrix_header(&m, f));
    std::fclose(f);
}

// Blocks of rows as frame intake reads them: whole rows only, in file order,
// across the reader's internal chunks, with a row cut short not counted.
TEST(SdifReader, RowBlocksGiveWholeRowsOnly)
{
    struct Case {
        int32_t rows_in_file;
        size_t stray_bytes;   // of a row cut short after them
        int32_t count;        // rows asked for
        int32_t expected;
    };
    // 256 rows of 16 bytes make 4096 bytes, so the larger cases end at that size or run past it.
    // Stray counts of 1, 12 and 15 show that even three complete floats do not make a row.
    const Case cases[] = {
        {3, 0, 0, 0},       {3, 0, 3, 3},     {5, 0, 3, 3},     {3, 0, 5, 3},     {2, 1, 3, 2},
        {2, 15, 3, 2},      {2, 12, 3, 2},    {0, 15, 1, 0},    {256, 0, 256, 256}, {300, 0, 300, 300},
        {300, 7, 301, 300}, {257, 8, 300, 257},
    };
    for (const Case &c : cases) {
        Bytes bytes;
        // Value k of the file is simply k, so the check below finds it at row k / 4, column k % 4:
        // value 5 is the frequency of the second row. This needs the TrackColumn values to run
        // from 0 to 3 in file order.
        for (int32_t k = 0; k < c.rows_in_file; k++)
            for (int v = 0; v < 4; v++)
                put_be_float(bytes, static_cast<float>(4 * k + v));
        bytes.resize(bytes.size() + c.stray_bytes, 0x3f);
        FILE *f = stream_of(bytes);
        // One row more than asked for is allocated and filled with 0xee; its first byte must still
        // be 0xee after the read.
        std::vector<unsigned char> block(TRACK_ROW_BYTES * (static_cast<size_t>(c.count) + 1), 0xee);
        ASSERT_EQ(c.expected, read_track_row_block(f, block.data(), c.count))
            << c.rows_in_file << " rows and " << c.stray_bytes << " bytes, " << c.count << " asked";
        for (int32_t k = 0; k < c.expected * 4; k++)
            ASSERT_EQ(static_cast<float>(k), track_row_value(block.data() + TRACK_ROW_BYTES * static_cast<size_t>(k / 4),
                                                             static_cast<TrackColumn>(k % 4)))
                << "value " << k;
        EXPECT_EQ(0xee, block[TRACK_ROW_BYTES * static_cast<size_t>(c.count)]) << "written past the block";
        // The position is checked only when the request was met in full. With five rows in the
        // file and three asked for, it must be 48, so reading ahead would be noticed.
        if (c.expected == c.count) {   // the stream stands at the next row
            EXPECT_EQ(16 * c.count, std::ftell(f));
        }
        std::fclose(f);
    }
}

TEST(SdifWriter, WritesWhatTheReaderAndTheBuilderAgreeOn)
{
    FILE *f = std::tmpfile();
    ASSERT_EQ(0, write_sdif_file_header(f));
    // Three rows of index, frequency, amplitude and phase lie end to end, and matrix_rows divides
    // them into a matrix of two and a matrix of one. The index starts again at 1 in the second
    // matrix, which matches what the builder produces from rows without an index.
    const float rows[] = {1, 100, 0.5f, 0.25f, 2, 200, 0.125f, -1, 1, 150, 1, 0};
    const int32_t matrix_rows[] = {2, 1};
    ASSERT_EQ(0, write_trc_frame(f, 0.5, 7, rows, matrix_rows, 2));
    std::fflush(f);
    Bytes written(static_cast<size_t>(std::ftell(f)));
    // A stream open for both writing and reading needs a flush or a repositioning between the two;
    // the rewind also brings the read back to the first byte.
    std::rewind(f);
    ASSERT_EQ(written.size(), std::fread(written.data(), 1, written.size(), f));

    SdifBuilder b = sdif_file();
    begin_frame(b, 0.5, 7, 2);
    add_matrix(b, {{100, 0.5f, 0.25f}, {200, 0.125f, -1}});
    add_matrix(b, {{150, 1, 0}});
    Bytes expected = sdif_bytes(b);
    EXPECT_EQ(expected, written);

    std::rewind(f);
    ASSERT_EQ(1, check_file_header(f));
    SdifFrameHeader frame;
    ASSERT_EQ(1, read_frame_header(&frame, f));
    EXPECT_EQ(0.5, frame.time_tag);
    EXPECT_EQ(7, frame.stream_id);
    EXPECT_EQ(2, frame.matrix_count);
    // The frame size leaves out the 16 bytes of the file header and the 8 bytes of the frame's own
    // signature and size. Here the file has 120 bytes and the frame size is 96: 16 for the rest of
    // the frame header, 48 for the first matrix and 32 for the second.
    EXPECT_EQ(static_cast<int32_t>(written.size()) - 16 - 8, frame.size);
    std::fclose(f);
}

// The SDIF track-file writer: values are gathered in big-endian order in a
// frame-sized buffer and written with one call per frame.
#include "sdif/sdif_writer.h"

#include <cstring>
#include <vector>

// Shifting takes the bytes from the value, not from memory, so the output is the same on any host:
// 16 becomes 00 00 00 10.
static void put_be32(std::vector<unsigned char> &out, uint32_t value)
{
    out.push_back(static_cast<unsigned char>(value >> 24));
    out.push_back(static_cast<unsigned char>(value >> 16));
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

static void put_be64(std::vector<unsigned char> &out, uint64_t value)
{
    put_be32(out, static_cast<uint32_t>(value >> 32));
    put_be32(out, static_cast<uint32_t>(value));
}

// Copies four characters and no terminator; signature must have at least four.
static void put_signature(std::vector<unsigned char> &out, const char *signature)
{
    out.insert(out.end(), signature, signature + 4);
}

// A frame header whose size end_frame fills in.
static void begin_frame(std::vector<unsigned char> &bytes, const char *signature, double time, int32_t stream_id,
                        int32_t matrix_count)
{
    // The buffer must be empty here, because end_frame patches the size at bytes 4 to 7 from its
    // start.
    put_signature(bytes, signature);
    put_be32(bytes, 0);   // the size, filled in by end_frame
    uint64_t time_bits;
    std::memcpy(&time_bits, &time, 8);
    put_be64(bytes, time_bits);
    put_be32(bytes, static_cast<uint32_t>(stream_id));
    put_be32(bytes, static_cast<uint32_t>(matrix_count));
}

// A matrix's data ends on a multiple of 8 bytes.
static void pad_to_8(std::vector<unsigned char> &bytes)
{
    // The whole buffer's length can stand for the matrix's because the frame header is 24 bytes, a
    // matrix header 16, and earlier matrices are already padded. Three 16-bit values, 6 bytes, get
    // 2 zeros.
    while (bytes.size() % 8 != 0)
        bytes.push_back(0);
}

// Fills in the frame's size (the bytes after the signature and the size)
// and writes the frame; 0, or -1 when it is not written whole.
static int end_frame(std::vector<unsigned char> &bytes, FILE *out)
{
    // A 1TRC frame of one matrix with 2 rows holds 24 + 16 + 32 = 72 bytes, so its size field says
    // 64.
    uint32_t size = static_cast<uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; i++)
        bytes[4 + i] = static_cast<unsigned char>(size >> (24 - 8 * i));
    // A full count means that stdio took the bytes; a failure to store them may show only when the
    // stream is flushed or closed.
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() ? 0 : -1;
}

int write_sdif_file_header(FILE *out)
{
    std::vector<unsigned char> bytes;
    put_signature(bytes, "SDIF");
    // The size covers just the two versions that follow, 3 and 1, the lowest that
    // check_file_header accepts.
    put_be32(bytes, 8);
    put_be32(bytes, 3);
    put_be32(bytes, 1);
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() ? 0 : -1;
}

// rows holds the matrices back to back, four floats a row, and matrix_rows gives the row count of
// each. Everything is gathered in memory first, so the size is known before a byte is written.
int write_trc_frame(FILE *out, double time, int32_t stream_id, const float *rows, const int32_t *matrix_rows,
                    int32_t matrix_count)
{
    std::vector<unsigned char> bytes;
    begin_frame(bytes, "1TRC", time, stream_id, matrix_count);
    const float *row = rows;
    for (int32_t m = 0; m < matrix_count; m++) {
        put_signature(bytes, "1TRC");
        put_be32(bytes, 4);   // float32
        put_be32(bytes, static_cast<uint32_t>(matrix_rows[m]));
        put_be32(bytes, 4);   // columns
        size_t values = 4 * static_cast<size_t>(matrix_rows[m]);
        for (size_t i = 0; i < values; i++) {
            uint32_t bits;
            std::memcpy(&bits, row + i, 4);
            put_be32(bytes, bits);
        }
        // The next matrix starts where this one ended; a matrix of 0 rows writes its header and
        // leaves row in place.
        row += values;
        pad_to_8(bytes);
    }
    return end_frame(bytes, out);
}

int write_sdif_frame(FILE *out, const char *signature, double time, int32_t stream_id,
                     const SdifMatrixOut *matrices, int32_t matrix_count)
{
    std::vector<unsigned char> bytes;
    begin_frame(bytes, signature, time, stream_id, matrix_count);
    for (int32_t m = 0; m < matrix_count; m++) {
        const SdifMatrixOut &matrix = matrices[m];
        // The low byte of the type is the element size, so 0x0204 gives 4. Another width returns
        // before end_frame, with nothing of the frame written.
        const int width = matrix.data_type & 0xff;
        if (width != 1 && width != 2 && width != 4 && width != 8)
            return -1;
        put_signature(bytes, matrix.signature);
        put_be32(bytes, static_cast<uint32_t>(matrix.data_type));
        put_be32(bytes, static_cast<uint32_t>(matrix.rows));
        put_be32(bytes, static_cast<uint32_t>(matrix.columns));
        const unsigned char *data = static_cast<const unsigned char *>(matrix.data);
        // Both counts are widened before multiplying, so the product is not limited to 32 bits;
        // neither may be negative.
        size_t count = static_cast<size_t>(matrix.rows) * static_cast<size_t>(matrix.columns);
        for (size_t i = 0; i < count; i++) {
            // Elements are read in host order, packed without gaps. memcpy is used because data
            // need not be aligned for its width.
            const unsigned char *element = data + i * static_cast<size_t>(width);
            if (width == 1) {
                bytes.push_back(*element);
            } else if (width == 2) {
                uint16_t v;
                std::memcpy(&v, element, 2);
                bytes.push_back(static_cast<unsigned char>(v >> 8));
                bytes.push_back(static_cast<unsigned char>(v));
            } else if (width == 4) {
                uint32_t v;
                std::memcpy(&v, element, 4);
                put_be32(bytes, v);
            } else {
                uint64_t v;
                std::memcpy(&v, element, 8);
                put_be64(bytes, v);
            }
        }
        pad_to_8(bytes);
    }
    return end_frame(bytes, out);
}

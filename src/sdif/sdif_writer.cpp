// The SDIF writer: a frame's bytes are laid out big-endian in a frame-sized
// buffer, sized before the first store, and written with one call per frame.
#include "sdif/sdif_writer.h"

#include <cstring>

#include "byte_order/byte_order.h"

// Builds SDIF output from small store helpers. The u32, header and row helpers return the position
// just past what they stored, so calls chain in file order: frame header, then a matrix header and
// its data for each matrix. None of them checks bounds, so each caller's size sum (24 bytes of
// frame header, 16 per matrix header, then the data) must match what is stored. The two put_trc
// functions share start_frame and reuse the vector in TrcFrameOut, while the other writers
// allocate a fresh buffer per call.
static unsigned char *store_u32(unsigned char *p, uint32_t value)
{
    put_be32_at(p, value);
    return p + 4;
}

// The frame header; the size is the bytes after the signature and the size.
static unsigned char *store_frame_header(unsigned char *p, const char *signature, size_t frame_bytes, double time,
                                         int32_t stream_id, int32_t matrix_count)
{
    std::memcpy(p, signature, 4);
    // A frame with one matrix of 2 rows takes 24 + 16 + 32 = 72 bytes, so its size field holds 64.
    p = store_u32(p + 4, static_cast<uint32_t>(frame_bytes - 8));
    uint64_t time_bits;
    // The double's bits are copied into an integer so that put_be64_at can order its bytes without
    // a cast between pointer types.
    std::memcpy(&time_bits, &time, 8);
    put_be64_at(p, time_bits);
    p = store_u32(p + 8, static_cast<uint32_t>(stream_id));
    return store_u32(p, static_cast<uint32_t>(matrix_count));
}

// Stores 16 bytes and returns where the data begins. The rows and columns are counts of elements,
// so a reader needs the low byte of data_type to find the byte length.
static unsigned char *store_matrix_header(unsigned char *p, const char *signature, int32_t data_type, size_t rows,
                                          int32_t columns)
{
    std::memcpy(p, signature, 4);
    p = store_u32(p + 4, static_cast<uint32_t>(data_type));
    p = store_u32(p, static_cast<uint32_t>(rows));
    return store_u32(p, static_cast<uint32_t>(columns));
}

// count rows of four host-order float32 values from rows, stored big-endian.
static unsigned char *store_float_rows(unsigned char *p, const void *rows, size_t count)
{
    const unsigned char *from = static_cast<const unsigned char *>(rows);
    for (size_t i = 0; i < 4 * count; i++) {
        uint32_t bits;
        // Copying through memcpy lets rows start at any address, with no float alignment needed.
        std::memcpy(&bits, from + 4 * i, 4);
        put_be32_at(p + 4 * i, bits);
    }
    return p + 16 * count;
}

// A short write counts as a failure. Success means that the stream took every byte; buffered bytes
// can still fail at a later flush or close.
static int write_bytes(const std::vector<unsigned char> &bytes, FILE *out)
{
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() ? 0 : -1;
}

// Rounds up by integer division: 12 gives 19 / 8 = 2, so 16, while 0 and 16 stay as they are.
static size_t padded_to_8(size_t bytes)
{
    return (bytes + 7) / 8 * 8;
}

int write_sdif_file_header(FILE *out)
{
    std::vector<unsigned char> bytes(16);
    std::memcpy(bytes.data(), "SDIF", 4);
    unsigned char *p = store_u32(bytes.data() + 4, 8);
    p = store_u32(p, 3);
    store_u32(p, 1);
    return write_bytes(bytes, out);
}

int write_trc_frame(FILE *out, double time, int32_t stream_id, const float *rows, const int32_t *matrix_rows,
                    int32_t matrix_count)
{
    size_t frame_bytes = 24;
    for (int32_t m = 0; m < matrix_count; m++)
        frame_bytes += 16 + 16 * static_cast<size_t>(matrix_rows[m]);
    // Rows of 16 bytes keep every matrix a multiple of 8 long, so no padding enters the sum:
    // matrices of 2 and 0 rows give 24 + 48 + 16 = 88.
    std::vector<unsigned char> bytes(frame_bytes);
    unsigned char *p = store_frame_header(bytes.data(), "1TRC", frame_bytes, time, stream_id, matrix_count);
    const float *row = rows;
    for (int32_t m = 0; m < matrix_count; m++) {
        const size_t count = static_cast<size_t>(matrix_rows[m]);
        p = store_matrix_header(p, "1TRC", 4, count, 4);   // float32, four columns
        p = store_float_rows(p, row, count);
        // Moves on by four floats a row, so the next matrix starts where this one's rows stopped.
        row += 4 * count;
    }
    return write_bytes(bytes, out);
}

void store_trc_headers(unsigned char *headers, double time, int32_t stream_id, size_t count)
{
    unsigned char *p = store_frame_header(headers, "1TRC", TRC_HEADERS_BYTES + 16 * count, time, stream_id, 1);
    store_matrix_header(p, "1TRC", 4, count, 4);
}

// Sizes the kept buffer, stores both headers and returns where the rows go, 40 bytes in. The
// pointer holds only until the buffer is next resized, so the caller fills the rows at once.
static unsigned char *start_frame(TrcFrameOut *out, double time, size_t count)
{
    out->bytes.resize(TRC_HEADERS_BYTES + 16 * count);
    store_trc_headers(out->bytes.data(), time, out->stream_id, count);
    return out->bytes.data() + TRC_HEADERS_BYTES;
}

int put_trc_rows(TrcFrameOut *out, double time, const void *rows, size_t count)
{
    store_float_rows(start_frame(out, time, count), rows, count);
    return write_bytes(out->bytes, out->stream);
}

int put_trc_rows_as_read(TrcFrameOut *out, double time, const unsigned char *data, size_t count)
{
    unsigned char *p = start_frame(out, time, count);
    // With no rows data may be null, and memcpy must not be given a null pointer even for zero
    // bytes.
    if (count > 0)
        std::memcpy(p, data, 16 * count);
    return write_bytes(out->bytes, out->stream);
}

// The element of width bytes at from, stored big-endian at p.
static void store_element(unsigned char *p, const unsigned char *from, int width)
{
    if (width == 1) {
        *p = *from;
    } else if (width == 2) {
        uint16_t v;
        std::memcpy(&v, from, 2);
        put_be16_at(p, v);
    } else if (width == 4) {
        uint32_t v;
        std::memcpy(&v, from, 4);
        put_be32_at(p, v);
    } else {
        uint64_t v;
        std::memcpy(&v, from, 8);
        put_be64_at(p, v);
    }
}

int write_sdif_frame(FILE *out, const char *signature, double time, int32_t stream_id,
                     const SdifMatrixOut *matrices, int32_t matrix_count)
{
    size_t frame_bytes = 24;
    for (int32_t m = 0; m < matrix_count; m++) {
        const int width = matrices[m].data_type & 0xff;
        // Tested for every matrix before anything is written, so a refused element size leaves the
        // stream as it was. It also lets store_element treat any width but 1, 2 and 4 as 8.
        if (width != 1 && width != 2 && width != 4 && width != 8)
            return -1;
        const size_t count = static_cast<size_t>(matrices[m].rows) * static_cast<size_t>(matrices[m].columns);
        frame_bytes += 16 + padded_to_8(count * static_cast<size_t>(width));
    }
    std::vector<unsigned char> bytes(frame_bytes, 0);   // the padding stays zero
    unsigned char *p = store_frame_header(bytes.data(), signature, frame_bytes, time, stream_id, matrix_count);
    for (int32_t m = 0; m < matrix_count; m++) {
        const SdifMatrixOut &matrix = matrices[m];
        const int width = matrix.data_type & 0xff;
        const size_t count = static_cast<size_t>(matrix.rows) * static_cast<size_t>(matrix.columns);
        p = store_matrix_header(p, matrix.signature, matrix.data_type, static_cast<size_t>(matrix.rows),
                                matrix.columns);
        const unsigned char *data = static_cast<const unsigned char *>(matrix.data);
        for (size_t i = 0; i < count; i++)
            store_element(p + i * static_cast<size_t>(width), data + i * static_cast<size_t>(width), width);
        // Steps over the padding as well as the data: three float32 values fill 12 bytes and p
        // moves 16.
        p += padded_to_8(count * static_cast<size_t>(width));
    }
    return write_bytes(bytes, out);
}

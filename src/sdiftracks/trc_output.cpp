// Frame headers and values stored straight into the buffer, big-endian.
#include "sdiftracks/trc_output.h"

#include <cstring>

#include "byte_order/byte_order.h"

// Returns the position just past the four bytes, so the header fields can be stored one after
// another without separate offsets.
static unsigned char *store_be32(unsigned char *p, uint32_t value)
{
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
    return p + 4;
}

// A value stored big-endian at p: on a little-endian host, its bits
// swapped whole and stored at once.
static inline void store_be_value(unsigned char *p, float value)
{
    uint32_t bits;
    // Copied as bits, since p need not be aligned for a 32-bit value.
    std::memcpy(&bits, &value, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    bits = __builtin_bswap32(bits);
    std::memcpy(p, &bits, 4);
#else
    put_be32_at(p, bits);
#endif
}

// Stores 40 bytes, 24 of frame header and then 16 of matrix header; the caller provides the room.
void trc_frame_headers(unsigned char *headers, double time, int32_t stream_id, size_t count)
{
    unsigned char *p = headers;
    std::memcpy(p, "1TRC", 4);
    // The size leaves out the signature and the size field itself, hence the 8: two rows give 40 +
    // 32 - 8 = 64. Rows of 16 bytes keep the matrix a multiple of 8, so no padding follows.
    p = store_be32(p + 4, static_cast<uint32_t>(TRC_HEADERS_BYTES + 16 * count - 8));
    uint64_t time_bits;
    std::memcpy(&time_bits, &time, 8);
    p = store_be32(p, static_cast<uint32_t>(time_bits >> 32));
    p = store_be32(p, static_cast<uint32_t>(time_bits));
    p = store_be32(p, static_cast<uint32_t>(stream_id));
    p = store_be32(p, 1);   // matrices
    std::memcpy(p, "1TRC", 4);
    p = store_be32(p + 4, 4);   // float32
    p = store_be32(p, static_cast<uint32_t>(count));
    store_be32(p, 4);   // columns
}

// The returned pointer holds only until bytes is next resized.
static unsigned char *start_frame(TrcOutput *out, double time, size_t count)
{
    out->bytes.resize(TRC_HEADERS_BYTES + 16 * count);
    trc_frame_headers(out->bytes.data(), time, out->stream_id, count);
    return out->bytes.data() + TRC_HEADERS_BYTES;
}

// A short write gives -1, and part of the frame may already be in the stream.
static int end_frame(TrcOutput *out)
{
    return std::fwrite(out->bytes.data(), 1, out->bytes.size(), out->stream) == out->bytes.size() ? 0 : -1;
}

int put_trc_rows(TrcOutput *out, double time, const OutRow *rows, size_t count)
{
    unsigned char *p = start_frame(out, time, count);
    for (size_t i = 0; i < count; i++, p += 16) {
        store_be_value(p, rows[i].index);
        store_be_value(p + 4, rows[i].freq);
        store_be_value(p + 8, rows[i].amp);
        store_be_value(p + 12, rows[i].phase);
    }
    return end_frame(out);
}

// The data must already be big-endian float32 in four columns, as it is copied unconverted.
int put_trc_rows_as_read(TrcOutput *out, double time, const unsigned char *data, size_t count)
{
    unsigned char *p = start_frame(out, time, count);
    // An empty frame may come with a null data pointer, which memcpy does not allow even for zero
    // bytes.
    if (count > 0)
        std::memcpy(p, data, 16 * count);
    return end_frame(out);
}

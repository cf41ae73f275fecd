// Big-endian value I/O through one static scratch block: one buffered read
// per chunk of 4096 bytes, then a single reversing pass into the caller's
// storage. Not reentrant.
#include "byte_order/byte_order.h"

#include <cstdint>
#include <cstring>

static unsigned char be_scratch[4096];

int host_needs_swap()
{
    const uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 1 ? 1 : 0;
}

void swap16(void *p)
{
    unsigned char *b = static_cast<unsigned char *>(p);
    unsigned char t = b[0];
    b[0] = b[1];
    b[1] = t;
}

void swap32(void *p)
{
    unsigned char *b = static_cast<unsigned char *>(p);
    unsigned char t = b[0];
    b[0] = b[3];
    b[3] = t;
    t = b[1];
    b[1] = b[2];
    b[2] = t;
}

size_t read_raw(void *dest, size_t n, FILE *stream)
{
    return std::fread(dest, 1, n, stream);
}

// Copies one value of width bytes from src to dst with its bytes reversed.
template <size_t width>
static void reverse_value(unsigned char *dst, const unsigned char *src);

template <>
void reverse_value<4>(unsigned char *dst, const unsigned char *src)
{
    dst[0] = src[3];
    dst[1] = src[2];
    dst[2] = src[1];
    dst[3] = src[0];
}

template <>
void reverse_value<8>(unsigned char *dst, const unsigned char *src)
{
    reverse_value<4>(dst, src + 4);
    reverse_value<4>(dst + 4, src);
}

// Reads up to n values of `width` bytes, reversing each. Requests larger than
// the scratch block are read as consecutive full chunks and a remainder; every
// chunk is attempted even after a short one. The width is fixed at compile
// time so that the reversal becomes a byte swap.
template <size_t width>
static size_t read_reversed(void *dest, size_t n, FILE *stream)
{
    const size_t chunk = sizeof be_scratch / width;
    unsigned char *out = static_cast<unsigned char *>(dest);
    size_t total = 0;
    while (n > 0) {
        size_t want = n < chunk ? n : chunk;
        size_t got = std::fread(be_scratch, width, want, stream);
        if (got > want)
            got = want;   // never so; it bounds the copy for the compiler
        for (size_t i = 0; i < got; i++)
            reverse_value<width>(out + i * width, be_scratch + i * width);
        total += got;
        out += want * width;
        n -= want;
    }
    return total;
}

size_t read_be32(void *dest, size_t n, FILE *stream)
{
    return read_reversed<4>(dest, n, stream);
}

size_t read_be64(void *dest, size_t n, FILE *stream)
{
    return read_reversed<8>(dest, n, stream);
}

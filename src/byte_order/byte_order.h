// Byte-order primitives shared by all file I/O: the host test, in-place
// swaps, stream readers that deliver big-endian values in host order, and
// the decoders and encoders of big-endian values in memory.
#ifndef TRACKWELD_BYTE_ORDER_BYTE_ORDER_H
#define TRACKWELD_BYTE_ORDER_BYTE_ORDER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// 1 when values must be byte-reversed between the big-endian files and
// memory (a little-endian host), else 0.
int host_needs_swap();

void swap16(void *p);
void swap32(void *p);

// Each reader returns how many whole items it read; a shortfall is the
// caller's failure to report.
size_t read_raw(void *dest, size_t n, FILE *stream);
size_t read_be32(void *dest, size_t n, FILE *stream);
size_t read_be64(void *dest, size_t n, FILE *stream);

// The big-endian value at p, in host order. GCC and Clang on a
// little-endian host load and reverse in one instruction each.
inline uint16_t be16_at(const unsigned char *p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

inline uint32_t be32_at(const unsigned char *p)
{
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t raw;
    std::memcpy(&raw, p, 4);
    return __builtin_bswap32(raw);
#else
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
#endif
}

inline uint64_t be64_at(const unsigned char *p)
{
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t raw;
    std::memcpy(&raw, p, 8);
    return __builtin_bswap64(raw);
#else
    return static_cast<uint64_t>(be32_at(p)) << 32 | be32_at(p + 4);
#endif
}

inline float be_float_at(const unsigned char *p)
{
    uint32_t bits = be32_at(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Stores value at p big-endian.
inline void put_be16_at(unsigned char *p, uint16_t value)
{
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    value = __builtin_bswap16(value);
    std::memcpy(p, &value, 2);
#else
    p[0] = static_cast<unsigned char>(value >> 8);
    p[1] = static_cast<unsigned char>(value);
#endif
}

inline void put_be32_at(unsigned char *p, uint32_t value)
{
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    value = __builtin_bswap32(value);
    std::memcpy(p, &value, 4);
#else
    p[0] = static_cast<unsigned char>(value >> 24);
    p[1] = static_cast<unsigned char>(value >> 16);
    p[2] = static_cast<unsigned char>(value >> 8);
    p[3] = static_cast<unsigned char>(value);
#endif
}

inline void put_be64_at(unsigned char *p, uint64_t value)
{
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    value = __builtin_bswap64(value);
    std::memcpy(p, &value, 8);
#else
    put_be32_at(p, static_cast<uint32_t>(value >> 32));
    put_be32_at(p + 4, static_cast<uint32_t>(value));
#endif
}

inline void put_be_float_at(unsigned char *p, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    put_be32_at(p, bits);
}

inline double be_double_at(const unsigned char *p)
{
    uint64_t bits = be64_at(p);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

#endif

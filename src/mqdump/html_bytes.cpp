// Little-endian numbers and their base64 text.
#include "mqdump/html_bytes.h"

#include <cstring>

// Every wider writer splits its value and ends here, low byte first, so shifts set the byte order,
// not the machine's memory: 0x1234 is appended as 0x34, 0x12.
void put_u8(PageBytes *bytes, unsigned value)
{
    bytes->push_back(static_cast<unsigned char>(value & 0xff));
}

void put_u16(PageBytes *bytes, uint16_t value)
{
    put_u8(bytes, value);
    put_u8(bytes, value >> 8);
}

void put_i16(PageBytes *bytes, int16_t value)
{
    put_u16(bytes, static_cast<uint16_t>(value));
}

void put_u32(PageBytes *bytes, uint32_t value)
{
    put_u16(bytes, static_cast<uint16_t>(value & 0xffff));
    put_u16(bytes, static_cast<uint16_t>(value >> 16));
}

void put_i32(PageBytes *bytes, int32_t value)
{
    put_u32(bytes, static_cast<uint32_t>(value));
}

void put_f32(PageBytes *bytes, float value)
{
    uint32_t bits;
    // Copies the bit pattern rather than converting the number: 1.0f goes out as 00 00 80 3f.
    std::memcpy(&bits, &value, sizeof bits);
    put_u32(bytes, bits);
}

void write_base64(FILE *out, const PageBytes &bytes)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    char text[4096];
    size_t used = 0;
    size_t n = bytes.size();
    for (size_t i = 0; i < n; i += 3) {
        uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < n)
            group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < n)
            group |= bytes[i + 2];
        text[used++] = digits[group >> 18 & 63];
        text[used++] = digits[group >> 12 & 63];
        // Missing bytes of the last group count as zero bits and their digits become padding: the
        // single byte 0x4d gives "TQ==".
        text[used++] = i + 1 < n ? digits[group >> 6 & 63] : '=';
        text[used++] = i + 2 < n ? digits[group & 63] : '=';
        // Each group adds four characters and 4096 is a multiple of four, so the buffer fills
        // exactly between groups.
        if (used == sizeof text) {
            std::fwrite(text, 1, used, out);
            used = 0;
        }
    }
    std::fwrite(text, 1, used, out);
}

// Binary arrays for the --html page: numbers appended in little-endian
// order whatever the machine, and written out as base64 text, which the
// page's script decodes into typed arrays.
#ifndef TRACKWELD_MQDUMP_HTML_BYTES_H
#define TRACKWELD_MQDUMP_HTML_BYTES_H

#include <cstdint>
#include <cstdio>
#include <vector>

using PageBytes = std::vector<unsigned char>;

void put_u8(PageBytes *bytes, unsigned value);
void put_u16(PageBytes *bytes, uint16_t value);
void put_i16(PageBytes *bytes, int16_t value);
void put_u32(PageBytes *bytes, uint32_t value);
void put_i32(PageBytes *bytes, int32_t value);
void put_f32(PageBytes *bytes, float value);

// Writes bytes as base64 (RFC 4648, with padding, no line breaks).
void write_base64(FILE *out, const PageBytes &bytes);

#endif

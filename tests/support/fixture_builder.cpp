// Byte builders for SDIF and head-file fixtures.
#include "support/fixture_builder.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Builds big-endian byte strings for SDIF, head and MQ headers, reads single values back, and
// moves bytes between memory, files and streams. The multi-byte writers end in put_bits, which
// appends the highest byte first whatever the machine's own order. An SDIF file grows in a
// builder: begin_frame leaves a size field open, matrices are appended, and the next begin_frame
// or sdif_bytes fills the size in. The bytes are therefore complete only when taken through
// sdif_bytes.
static void put_bits(Bytes &out, uint64_t bits, int width)
{
    for (int i = width - 1; i >= 0; i--)
        out.push_back(static_cast<unsigned char>(bits >> (8 * i)));
}

// Negative values go out as two's complement: -2 becomes FF FE.
void put_be16(Bytes &out, int16_t value) { put_bits(out, static_cast<uint16_t>(value), 2); }
void put_be32(Bytes &out, int32_t value) { put_bits(out, static_cast<uint32_t>(value), 4); }

void put_be_float(Bytes &out, float value) { put_bits(out, float_bits(value), 4); }

void put_be_double(Bytes &out, double value)
{
    // Copying the bits keeps the exact pattern, NaNs and signed zeros included, where a cast would
    // convert the value.
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    put_bits(out, bits, 8);
}

void put_text(Bytes &out, const std::string &text) { out.insert(out.end(), text.begin(), text.end()); }

int16_t get_be16(const Bytes &in, size_t at)
{
    // Reading past the end throws std::out_of_range, through at().
    return static_cast<int16_t>((in.at(at) << 8) | in.at(at + 1));
}

int32_t get_be32(const Bytes &in, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; i++)
        v = (v << 8) | in.at(at + i);
    return static_cast<int32_t>(v);
}

float get_be_float(const Bytes &in, size_t at)
{
    uint32_t bits = static_cast<uint32_t>(get_be32(in, at));
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

uint32_t float_bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Writes the open frame's size, counted from the end of its size field.
static void close_frame(SdifBuilder &b)
{
    // Nothing is open before the first frame, or after a frame whose size the caller gave.
    if (b.open_size_at == SdifBuilder::NO_FRAME)
        return;
    size_t at = b.open_size_at;
    Bytes field;
    // A frame of one matrix with two rows gives 64: 16 for time, stream and count, 16 for the
    // matrix header and 32 for the rows.
    put_be32(field, static_cast<int32_t>(b.bytes.size() - (at + 4)));
    std::copy(field.begin(), field.end(), b.bytes.begin() + static_cast<long>(at));
    b.open_size_at = SdifBuilder::NO_FRAME;
}

SdifBuilder sdif_file(int32_t header_size, int32_t spec_version, int32_t types_version)
{
    SdifBuilder b;
    put_text(b.bytes, "SDIF");
    put_be32(b.bytes, header_size);
    put_be32(b.bytes, spec_version);
    put_be32(b.bytes, types_version);
    // header_size counts the two version fields, 8 bytes, so only a larger size adds zero bytes
    // here.
    for (int32_t i = 8; i < header_size; i++)
        b.bytes.push_back(0);
    return b;
}

void begin_frame(SdifBuilder &b, double time, int32_t stream_id, int32_t matrix_count, const char *signature,
                 int32_t size)
{
    // The previous frame must be closed before anything is appended, or its size would take in
    // bytes of this one.
    close_frame(b);
    b.bytes.insert(b.bytes.end(), signature, signature + 4);
    size_t size_at = b.bytes.size();
    // A negative size asks for the real one: 0 holds the place until the frame is closed. Any
    // other size is written as given and never corrected, so a test can state a wrong one.
    put_be32(b.bytes, size < 0 ? 0 : size);
    put_be_double(b.bytes, time);
    put_be32(b.bytes, stream_id);
    put_be32(b.bytes, matrix_count);
    if (size < 0)
        b.open_size_at = size_at;
}

void add_matrix(SdifBuilder &b, const std::vector<Row> &rows, int32_t data_type, const char *signature)
{
    b.bytes.insert(b.bytes.end(), signature, signature + 4);
    // data_type goes into the header only; the values below are written as 32-bit floats whatever
    // it says. A row is 16 bytes, so the matrix needs no padding to a multiple of 8.
    put_be32(b.bytes, data_type);
    put_be32(b.bytes, static_cast<int32_t>(rows.size()));
    put_be32(b.bytes, 4);
    float index = 1.0f;
    for (const Row &r : rows) {
        put_be_float(b.bytes, index);
        put_be_float(b.bytes, r.freq);
        put_be_float(b.bytes, r.amp);
        put_be_float(b.bytes, r.phase);
        index += 1.0f;
    }
}

void add_frame(SdifBuilder &b, double time, const std::vector<Row> &rows, int32_t stream_id)
{
    begin_frame(b, time, stream_id, 1);
    add_matrix(b, rows);
}

Bytes sdif_bytes(SdifBuilder &b)
{
    // More frames may follow this call, but a matrix added to the frame just closed would not be
    // counted in its size.
    close_frame(b);
    return b.bytes;
}

HeadFile default_head()
{
    HeadFile head;
    // Ten strings, of which the MQ header functions use the first nine and put a fixed date in
    // place of the tenth.
    head.strings = {"tone.wav", "test analysis", "hetro", "44100", "16", "1", "mono", "", "fixture",
                    "Mon Jan 01 00:00:00 2024\n"};
    const float floats[] = {0.0f, 22050.0f, 1.5f, 2.5f, 3.5f, 4.5f};
    for (int i = 0; i < 6; i++)
        head.values[i] = float_bits(floats[i]);
    head.values[6] = 512;           // fftlen
    head.values[7] = 0x11111111;    // value 8
    head.values[8] = 0xCAFEBABE;    // value 9, carried through
    head.values[9] = 99;            // nframes
    return head;
}

Bytes head_bytes(const HeadFile &head)
{
    Bytes out;
    // Each string ends in a zero byte, so an empty one still takes a byte.
    for (const std::string &s : head.strings) {
        put_text(out, s);
        out.push_back(0);
    }
    for (uint32_t v : head.values)
        put_bits(out, v, 4);
    return out;
}

size_t mq_header_length(const HeadFile &head)
{
    // 26 is the fixed date line of 25 characters with its zero byte, and 40 is ten 4-byte values.
    // The default head's nine strings add 45 characters and 9 zero bytes, 120 in all.
    size_t length = 26 + 40;
    for (size_t i = 0; i < 9; i++)
        length += head.strings.at(i).size() + 1;
    return length;
}

Bytes mq_header_strings(const HeadFile &head)
{
    Bytes out;
    for (size_t i = 0; i < 9; i++) {
        put_text(out, head.strings.at(i));
        out.push_back(0);
    }
    put_text(out, "Thu Jan 01 00:00:00 1970\n");
    out.push_back(0);
    return out;
}

std::string make_temp_dir()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/trackweld-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer ending in a zero byte.
    // Removing the directory is left to the caller.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return buffer.data();
}

void write_file(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty bytes, with no exception.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

FILE *stream_of(const Bytes &bytes)
{
    FILE *f = std::tmpfile();
    if (f == nullptr)
        throw std::runtime_error("tmpfile failed");
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Readers must start at the first byte. The caller closes the stream, which also deletes the
    // file.
    std::rewind(f);
    return f;
}

Bytes stream_bytes(FILE *f)
{
    // Pending writes must reach the file before it is read back. The stream stays open, positioned
    // at its end.
    std::fflush(f);
    std::rewind(f);
    Bytes bytes;
    unsigned char block[1 << 16];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
        bytes.insert(bytes.end(), block, block + n);
    return bytes;
}

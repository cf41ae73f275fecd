// repeat_sdif in.sdif count out.sdif: writes the frames of in.sdif count
// times over, each repetition's time tags shifted past the one before, to
// make inputs of the same frames and any length.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

using Bytes = std::vector<unsigned char>;

// Reads four bytes from at with no bounds check, so callers must first know that at + 4 lies
// within b.
static uint32_t get_be32(const Bytes &b, size_t at)
{
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

static double get_be_double(const Bytes &b, size_t at)
{
    // The value is assembled as an integer, high word first, then its bits are copied into the
    // double, so the result doesn't depend on the host's byte order.
    uint64_t bits = uint64_t(get_be32(b, at)) << 32 | get_be32(b, at + 4);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

static void put_be_double(Bytes &b, size_t at, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; i++)
        b[at + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: repeat_sdif in.sdif count out.sdif\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int count = std::atoi(argv[2]);
    if (file.size() < 16 || std::memcmp(file.data(), "SDIF", 4) != 0) {
        std::fprintf(stderr, "%s: not an SDIF file\n", argv[1]);
        return 1;
    }
    size_t header = 8 + get_be32(file, 4);
    std::vector<size_t> frames;   // offsets of the frame headers
    // A frame's size field, at offset 4, leaves out the 8 bytes before its end, hence the added 8.
    // The 24-byte bound keeps the time tag read at offset 8 inside the file.
    for (size_t at = header; at + 24 <= file.size(); at += 8 + get_be32(file, at + 4))
        frames.push_back(at);
    // Past this check, header is known to lie within the file, which the slices below rely on.
    if (frames.empty()) {
        std::fprintf(stderr, "%s: no frames\n", argv[1]);
        return 1;
    }
    double first = get_be_double(file, frames.front() + 8);
    double last = get_be_double(file, frames.back() + 8);
    double step = frames.size() > 1 ? get_be_double(file, frames[1] + 8) - first : 0.01;
    // Adding step stops a copy's first frame from landing on the previous copy's last: tags 0,
    // 0.01, 0.02 give span 0.03, so the second copy starts at 0.03.
    double span = last - first + step;

    Bytes out(file.begin(), file.begin() + static_cast<long>(header));
    Bytes body(file.begin() + static_cast<long>(header), file.end());
    for (int k = 0; k < count; k++) {
        Bytes copy = body;
        // Offsets in frames count from the file's start, body's from the end of the header.
        for (size_t at : frames)
            put_be_double(copy, at - header + 8, get_be_double(file, at + 8) + k * span);
        out.insert(out.end(), copy.begin(), copy.end());
    }
    std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char *>(out.data()),
                                                   static_cast<std::streamsize>(out.size()));
    return 0;
}

// io_floor: the least work a conversion must do, for the benchmark to compare
// against: reads the SDIF file in large blocks and writes as many bytes as the
// MQ file holds.
//
//     io_floor in.sdif out.bytes byte_count
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: io_floor in.sdif out.bytes byte_count\n");
        return 2;
    }
    FILE *in = std::fopen(argv[1], "rb");
    FILE *out = std::fopen(argv[2], "wb");
    if (in == nullptr || out == nullptr) {
        std::perror("io_floor");
        return 1;
    }
    unsigned long long left = std::strtoull(argv[3], nullptr, 10);
    const size_t block = 1 << 20;
    std::vector<unsigned char> buffer(block);
    size_t got;
    while ((got = std::fread(buffer.data(), 1, block, in)) > 0) {
        size_t put = got < left ? got : static_cast<size_t>(left);
        if (put > 0 && std::fwrite(buffer.data(), 1, put, out) != put)
            return 1;
        left -= put;
    }
    while (left > 0) {
        size_t put = block < left ? block : static_cast<size_t>(left);
        if (std::fwrite(buffer.data(), 1, put, out) != put)
            return 1;
        left -= put;
    }
    std::fclose(in);
    return std::fclose(out) == 0 ? 0 : 1;
}

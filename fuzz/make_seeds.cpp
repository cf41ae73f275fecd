// Writes small SDIF files and a head file into a directory, as seeds for the
// fuzzers: each one reaches a different path of the converter.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/fixture_builder.h"
#include "support/sample_inputs.h"

struct Seed {
    const char *name;
    Bytes bytes;
};

static Bytes header_only()
{
    SdifBuilder b = sdif_file();
    return sdif_bytes(b);
}

static Bytes worked_example()
{
    SdifBuilder b = sdif_file();
    add_frame(b, 0.01, {{100, 0.5f, 0}, {200, 0.25f, 0}, {300, 0.125f, 0}});
    add_frame(b, 0.02, {{101, 0.5f, 0}, {250, 0.25f, 0}, {305, 0.125f, 0}});
    add_frame(b, 0.03, {{101, 0.5f, 0}, {250, 0.25f, 0}, {305, 0.125f, 0}});
    return sdif_bytes(b);
}

static Bytes foreign_first_frame(const char *signature)
{
    SdifBuilder b = sdif_file();
    begin_frame(b, 0.0, 0, 1, signature);
    add_matrix(b, {{1, 2, 3}}, 0x301, signature);
    add_frame(b, 0.01, {{100, 0.5f, 0}});
    return sdif_bytes(b);
}

static Bytes double_data()
{
    SdifBuilder b = sdif_file();
    add_frame(b, 0.01, {{100, 0.5f, 0}});
    begin_frame(b, 0.02, 0, 1);
    add_matrix(b, {{100, 0.5f, 0}, {200, 0.5f, 0}}, 8);
    return sdif_bytes(b);
}

static Bytes odd_values()
{
    SdifBuilder b = sdif_file();
    add_frame(b, 0.01, {{NAN, 0.5f, 0}, {100, NAN, INFINITY}, {200, INFINITY, NAN}, {INFINITY, 0.5f, 0}});
    add_frame(b, 1e300, {{100, 0.5f, 1e30f}, {200, 0.5f, -1e30f}});
    add_frame(b, -1e300, {{100, 0.5f, 0}});
    add_frame(b, 5.0, {{1e-45f, 0.5f, 0}, {3e38f, 1e38f, 0}});
    return sdif_bytes(b);
}

static Bytes skipped_frames()
{
    SdifBuilder b = sdif_file();
    add_frame(b, 0.01, {{100, 0.5f, 0}}, 0);
    add_frame(b, 0.02, {{100, 0.5f, 0}}, 1);
    begin_frame(b, 0.03, 2, 0, "1TRC", 16);
    add_frame(b, 0.04, {{100, 0.5f, 0}}, 0);
    return sdif_bytes(b);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds directory\n");
        return 2;
    }
    std::vector<Seed> seeds = {
        {"header_only.sdif", header_only()},
        {"worked_example.sdif", worked_example()},
        {"multi_stream.sdif", multi_stream_sample()},
        {"first_frame_1typ.sdif", foreign_first_frame("1TYP")},
        {"first_frame_1nvt.sdif", foreign_first_frame("1NVT")},
        {"double_data.sdif", double_data()},
        {"odd_values.sdif", odd_values()},
        {"skipped_frames.sdif", skipped_frames()},
    };
    for (const Seed &seed : seeds)
        write_file(std::string(argv[1]) + "/" + seed.name, seed.bytes);
    write_file(std::string(argv[1]) + "/default.head", head_bytes(default_head()));
    return 0;
}

// make_sdif: writes one synthetic SDIF 1TRC file for the benchmark or for
// trying the converter by hand.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "synth_sdif.h"

// Turns the command line into a SynthParams and hands it to write_synth_sdif, which produces the
// file. Options not given keep the defaults of SynthParams. Bad usage exits with 2 and a failed
// write with 1.
static void usage()
{
    std::fprintf(stderr, "usage: make_sdif [--spectrum harmonic|inharmonic|dense] [--frames N] [--partials N]\n"
                         "                 [--hop S] [--start S] [--matrices N] [--max-freq HZ] [--seed N] out.sdif\n");
    std::exit(2);
}

int main(int argc, char **argv)
{
    SynthParams p;
    const char *out = nullptr;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        const char *v = i + 1 < argc ? argv[i + 1] : nullptr;
        // Any word without a leading dash is the output path, and the last one given wins.
        if (a[0] != '-') {
            out = a;
            continue;
        }
        // Every option takes a value, so this one check covers them all, an unknown option
        // included.
        if (v == nullptr)
            usage();
        if (std::strcmp(a, "--spectrum") == 0) {
            if (parse_spectrum(v, &p.spectrum) != 0)
                usage();
        } else if (std::strcmp(a, "--frames") == 0) {
            p.frames = std::atoi(v);
        } else if (std::strcmp(a, "--partials") == 0) {
            p.partials = std::atoi(v);
        } else if (std::strcmp(a, "--hop") == 0) {
            p.hop = std::atof(v);
        } else if (std::strcmp(a, "--start") == 0) {
            p.start = std::atof(v);
        } else if (std::strcmp(a, "--matrices") == 0) {
            p.matrices = std::atoi(v);
        } else if (std::strcmp(a, "--max-freq") == 0) {
            p.max_freq = std::atof(v);
        } else if (std::strcmp(a, "--seed") == 0) {
            p.seed = std::strtoull(v, nullptr, 10);
        } else {
            usage();
        }
        // Steps over the value just used, which would otherwise be read as the output path.
        i++;
    }
    if (out == nullptr)
        usage();
    if (write_synth_sdif(&p, out) != 0) {
        std::perror(out);
        return 1;
    }
    return 0;
}

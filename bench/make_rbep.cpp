// Writes a long RBEP file for the sdiftracks memory measurement: a given
// number of partials alive at any time, each living 0.5 to 2 s with a
// breakpoint in every 10 ms frame at a small time offset, a new partial (of
// a new index) born whenever one dies.
//   make_rbep SECONDS PARTIALS OUT.sdif
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sdif/sdif_writer.h"
#include "support/split_mix.h"

struct Living {
    double index, start, end, freq, amp;
};

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_rbep SECONDS PARTIALS OUT.sdif\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const int alive = std::atoi(argv[2]);
    FILE *out = std::fopen(argv[3], "wb");
    if (out == nullptr || seconds <= 0 || alive <= 0 || write_sdif_file_header(out) != 0) {
        std::perror(argv[3]);
        return 2;
    }
    Random random = {7};
    auto life = [&random] { return uniform(&random, 0.5, 2.0); };
    auto freq = [&random] { return uniform(&random, 100.0, 8000.0); };
    double next_index = 0;
    std::vector<Living> partials;
    for (int i = 0; i < alive; i++)
        partials.push_back({next_index++, 0.0, life() * (i + 1) / alive, freq(), 0.1});
    std::vector<double> values;
    for (long k = 0; k * 0.01 < seconds; k++) {
        const double t = k * 0.01;
        values.clear();
        for (Living &p : partials) {
            if (t > p.end)
                p = {next_index++, t, t + life(), freq(), 0.1};
            const double bt = t + uniform(&random, -0.002, 0.002);
            values.insert(values.end(),
                          {p.index, p.freq, p.amp, std::remainder(2 * M_PI * p.freq * bt, 2 * M_PI), 0.0, bt - t});
        }
        SdifMatrixOut m = {"RBEP", 0x0008, static_cast<int32_t>(partials.size()), 6, values.data()};
        if (write_sdif_frame(out, "RBEP", t, 0, &m, 1) != 0) {
            std::perror(argv[3]);
            return 2;
        }
    }
    return std::fclose(out) == 0 ? 0 : 2;
}

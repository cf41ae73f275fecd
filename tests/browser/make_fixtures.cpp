// Writes the MQ files the browser tests make pages of, into the folder
// given: steady.mq (two steady tracks), pyramid.mq (more links than a page
// holds whole), empty.mq, one.mq and untimed.mq (no records, one record, no
// frame_period), cut.mq (tracks for edits to cut), steady.wav (a second of a 1000 Hz sine, for the
// underlay) and, with --largest, largest.mq (20,000 records of 300
// peaks, the size of the largest conversion the benchmarks make) and
// vibrato.mq (100,000 records of 40 tracks with a vibrato, broken often
// and now and then reached by two links, whose page holds merged levels).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/fixture_builder.h"
#include "support/mq_builder.h"

namespace {

HeadFile head_for(long records, float maxamp)
{
    HeadFile head = default_head();
    head.strings[9] = "Thu Jan 01 00:00:00 1970\n";
    head.values[1] = float_bits(44100.0f);                          // srate
    head.values[2] = float_bits(0.01f * static_cast<float>(records - 1));  // duration
    head.values[3] = float_bits(maxamp);
    head.values[5] = float_bits(0.01f);                             // frame_period
    head.values[9] = static_cast<uint32_t>(records);                // nframes
    return head;
}

// tracks steady tones through records records, born in record 0 and dying in
// the last, at the frequencies and amplitudes given by shape(k, track).
template <typename Shape>
bool write_tones(const std::string &path, long records, int tracks, float maxamp, Shape shape)
{
    FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    Bytes bytes = mq_bytes(head_for(records, maxamp), {});
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    for (long k = 0; k < records; k++) {
        Bytes record;
        put_be16(record, static_cast<int16_t>(tracks));
        for (int t = 0; t < tracks; t++) {
            float freq, amp;
            shape(k, t, &freq, &amp);
            bool edge = k == 0 || k == records - 1;
            put_be_float(record, edge ? 0.0f : amp);
            put_be_float(record, freq);
            put_be_float(record, 0.0f);
            put_be16(record, static_cast<int16_t>(k == records - 1 ? 0 : t + 1));
        }
        std::fwrite(record.data(), 1, record.size(), out);
    }
    return std::fclose(out) == 0;
}

// records records of tracks peaks each with a 5 Hz vibrato of 3 %: peak t
// links to peak t of the next record but every (89 + 7 t)-th record, where
// its track ends and another begins; every 997th record peak 0 links to
// peak 2 as well as peak 1 does, so that track 1 ends there too.
bool write_vibrato(const std::string &path, long records, int tracks)
{
    FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    Bytes bytes = mq_bytes(head_for(records, 1.0f), {});
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    Bytes record;
    for (long k = 0; k < records; k++) {
        record.clear();
        put_be16(record, static_cast<int16_t>(tracks));
        for (int t = 0; t < tracks; t++) {
            double f = (t + 1) * 220.0 * (1.0 + 0.03 * std::sin(2 * M_PI * 5.0 * static_cast<double>(k) * 0.01 + t));
            bool breaks = k % (89 + 7 * t) == 88 + 7 * t || k == records - 1;
            int link = breaks ? 0 : k % 997 == 500 && t == 0 ? 3 : t + 1;
            put_be_float(record, static_cast<float>(0.5 / (1 + t % 5)));
            put_be_float(record, static_cast<float>(f));
            put_be_float(record, 0.0f);
            put_be16(record, static_cast<int16_t>(link));
        }
        std::fwrite(record.data(), 1, record.size(), out);
    }
    return std::fclose(out) == 0;
}

// A mono WAV file of 32-bit floats: seconds of a sine of freq Hz at amp.
bool write_sine_wav(const std::string &path, double seconds, double freq, double amp)
{
    const uint32_t rate = 44100, frames = static_cast<uint32_t>(seconds * rate);
    Bytes b;
    auto put32 = [&b](uint32_t v) { for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto put16 = [&b](uint16_t v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); };
    auto text = [&b](const char *t) { b.insert(b.end(), t, t + 4); };
    text("RIFF"); put32(36 + 4 * frames); text("WAVE");
    text("fmt "); put32(16); put16(3); put16(1); put32(rate); put32(rate * 4); put16(4); put16(32);
    text("data"); put32(4 * frames);
    for (uint32_t n = 0; n < frames; n++) {
        float v = static_cast<float>(amp * std::sin(2 * M_PI * freq * n / rate));
        uint32_t u;
        std::memcpy(&u, &v, 4);
        put32(u);
    }
    write_file(path, b);
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_fixtures DIR [--largest]\n");
        return 2;
    }
    std::string dir = argv[1];
    bool largest = argc > 2 && std::strcmp(argv[2], "--largest") == 0;
    // 440 Hz at amplitude 0.25 (maxamp, 0 dB) and 1500 Hz at 0.05, for 1 s.
    bool ok = write_tones(dir + "/steady.mq", 101, 2, 0.25f, [](long, int t, float *f, float *a) {
        *f = t == 0 ? 440.0f : 1500.0f;
        *a = t == 0 ? 0.25f : 0.05f;
    });
    ok = ok && write_sine_wav(dir + "/steady.wav", 1.0, 1000.0, 0.5);
    // 2,000 records of 200 harmonics of 100 Hz under a slow vibrato: 399,800 links.
    ok = ok && write_tones(dir + "/pyramid.mq", 2000, 200, 1.0f, [](long k, int t, float *f, float *a) {
        *f = static_cast<float>((t + 1) * 100.0 * (1.0 + 0.02 * std::sin(k * 0.01)));
        *a = static_cast<float>(1.0 / (t + 1));
    });
    // The edges: no record at all, one record, and no frame_period.
    HeadFile untimed = head_for(3, 0.5f);
    untimed.values[5] = 0;
    std::vector<MqRecordRows> three = {{{0, 300, 0, 1}}, {{0.5f, 310, 0, 1}}, {{0, 320, 0, 0}}};
    write_file(dir + "/empty.mq", mq_bytes(head_for(0, 1.0f), {}));
    write_file(dir + "/one.mq", mq_bytes(head_for(1, 1.0f), {{{0.5f, 200, 0, 0}, {0.25f, 400, 0, 0}}}));
    write_file(dir + "/untimed.mq", mq_bytes(untimed, three));
    // Tracks that an edit cuts or leaves without their zero-amplitude ends:
    // 6000 Hz rising to 15000 (loud from record 0) and falling to 10000 in
    // the last record, 500 Hz, 3000 Hz from record 2 to the last record,
    // loud at both ends, and a loud record-3 peak at 510 Hz, whose birth
    // meets the 500 Hz track's 510 in record 2.
    write_file(dir + "/cut.mq", mq_bytes(head_for(5, 1.0f), {
        {{0, 500, 0, 1}, {0.5f, 6000, 1, 2}},
        {{0.25f, 500, 0.3f, 1}, {0.5f, 9000, 2, 3}},
        {{0.25f, 510, 0.6f, 2}, {0.3f, 3000, 0.7f, 3}, {0.5f, 12000, -1, 4}},
        {{0.1f, 510, 0.4f, 0}, {0.25f, 520, 0.9f, 1}, {0.3f, 3100, 1.2f, 2}, {0.4f, 15000, 0.5f, 3}},
        {{0, 520, 1.1f, 0}, {0.2f, 3200, 1.5f, 0}, {0, 10000, 0.2f, 0}}}));
    if (largest)
        ok = ok && write_tones(dir + "/largest.mq", 20000, 300, 1.0f, [](long k, int t, float *f, float *a) {
            *f = static_cast<float>((t + 1) * 60.0 * (1.0 + 0.03 * std::sin(k * 0.003 + t)));
            *a = static_cast<float>(0.5 + 0.5 * std::sin(k * 0.01 + t * 0.7)) / static_cast<float>(1 + t / 10);
        });
    if (largest)
        ok = ok && write_vibrato(dir + "/vibrato.mq", 100000, 40);
    if (!ok) {
        std::perror("make_fixtures");
        return 1;
    }
    return 0;
}

// Making the field fixtures.
#include "support/field_fixtures.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "sdif/sdif_writer.h"
#include "support/mq_builder.h"
#include "support/split_mix.h"
#include "support/track_fixtures.h"

namespace
{

// Makes SDIF and MQ files as bytes in memory, from lists of steady tones that also give the signal
// expected of them. The SDIF fixtures are written frame by frame to a temporary stream, which
// bytes_of reads back and closes; one is instead an existing fixture with its size fields
// rewritten. The MQ fixtures share one two-track builder and differ only in the phase function
// they hand it. Times in a file and in its tone list are worked out alike, so that comparisons at
// the edges hold.
const double TWO_PI = 6.283185307179586;

FILE *new_file()
{
    FILE *f = std::tmpfile();
    if (f == nullptr || write_sdif_file_header(f) != 0)
        throw std::runtime_error("no temporary file for a fixture");
    return f;
}

Bytes bytes_of(FILE *f)
{
    // stream_bytes rewinds by itself, so the writers can leave the stream at its end. Closing it
    // also deletes the temporary file.
    Bytes out = stream_bytes(f);
    std::fclose(f);
    return out;
}

double tone_phase(const HeldTone &tone, double t)
{
    // The result lies within -pi to pi. For 440 Hz from phase 0, t = 0.01 is 4.4 turns, which
    // leaves 0.4 of a turn, about 2.51.
    return std::remainder(tone.phase0 + TWO_PI * tone.freq * (t - tone.start), TWO_PI);
}

// One 1TRC frame at t of the tones sounding there, rows rising in frequency
// as the tones are listed.
void write_tones_frame(FILE *f, double t, const std::vector<HeldTone> &tones)
{
    std::vector<float> values;
    // A tone includes its start and excludes its end. When none sounds at t, the frame is still
    // written, with zero rows.
    for (const HeldTone &tone : tones)
        if (tone.start <= t && t < tone.end)
            values.insert(values.end(), {static_cast<float>(tone.index), static_cast<float>(tone.freq),
                                         static_cast<float>(tone.amp), static_cast<float>(tone_phase(tone, t))});
    int32_t rows = static_cast<int32_t>(values.size() / 4);
    if (write_trc_frame(f, t, 0, values.data(), &rows, 1) != 0)
        throw std::runtime_error("fixture write failed");
}

void write_text_frame(FILE *f, const char *signature, const std::string &text)
{
    // One row per byte of text in a single column. The time is the lowest finite double, so no
    // later frame can come before it.
    SdifMatrixOut m = {signature, 0x0301, static_cast<int32_t>(text.size()), 1, text.data()};
    if (write_sdif_frame(f, signature, -1.7976931348623157e308, -1, &m, 1) != 0)
        throw std::runtime_error("fixture write failed");
}

void put_be32_at(Bytes &bytes, size_t at, uint32_t v)
{
    // The highest byte goes first: i = 0 shifts by 24, i = 3 by 0. Bytes are overwritten in place,
    // so at + 4 must lie within them.
    for (int i = 0; i < 4; i++)
        bytes[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

uint32_t be32_of(const Bytes &bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
        static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

HeadFile mq_head()
{
    HeadFile head = default_head();
    // These replace the default 22050 and 4.5. The 0.01 must agree with the 0.01 * k at which the
    // phase functions below take record k.
    head.values[1] = float_bits(44100.0f);
    head.values[5] = float_bits(0.01f);
    return head;
}

// Two tracks over 40 records, births and deaths of zero amplitude, phase
// of record k given by phase(track, k).
template <typename PhaseOf> Bytes two_track_mq(PhaseOf phase)
{
    const std::vector<HeldTone> tones = phase_mq_tones();
    std::vector<MqRecordRows> records;
    for (int k = 0; k < 40; k++) {
        MqRecordRows record;
        for (size_t i = 0; i < tones.size(); i++) {
            // The first and last records keep frequency and phase but have no amplitude. The last
            // field is the track's row counted from 1, the same row in each record, and 0 in
            // record 39, which nothing follows.
            const bool end = k == 0 || k == 39;
            record.push_back({end ? 0.0f : static_cast<float>(tones[i].amp), static_cast<float>(tones[i].freq),
                              static_cast<float>(phase(i, k)), static_cast<int16_t>(k == 39 ? 0 : i + 1)});
        }
        records.push_back(record);
    }
    return mq_bytes(mq_head(), records);
}

}   // namespace

double held_tones_at(const std::vector<HeldTone> &tones, double t)
{
    double sum = 0.0;
    // The same half-open test as in write_tones_frame, so the signal and the frames agree on which
    // tones sound at t.
    for (const HeldTone &tone : tones)
        if (tone.start <= t && t < tone.end)
            sum += tone.amp * std::cos(tone.phase0 + TWO_PI * tone.freq * (t - tone.start));
    return sum;
}

std::vector<HeldTone> gapped_grid_tones()
{
    // Ends fall half a step past the last frame, so rounding cannot decide whether frame 40 or 100
    // has the tone. Starts are the very products the frame times use, so the >= test holds exactly
    // at k = 1 and 56.
    const double h = PM2_STEP;
    return {{1, 1 * h, 40.5 * h, 314.0, 0.3, 0.4},
            {2, 1 * h, 40.5 * h, 628.0, 0.15, -1.2},
            {1, 56 * h, 100.5 * h, 369.0, 0.3, 2.0},
            {2, 56 * h, 100.5 * h, 738.0, 0.15, 0.9}};
}

Bytes gapped_grid_file()
{
    FILE *f = new_file();
    for (int k = 1; k <= 100; k++)
        if (k <= 40 || k >= 56)
            write_tones_frame(f, k * PM2_STEP, gapped_grid_tones());
    return bytes_of(f);
}

std::vector<HeldTone> grid_from_zero_tones()
{
    // The end, 0.305, lies past the last frame at 0.30, so all 31 frames have both rows.
    return {{1, 0.0, 0.305, 440.0, 0.4, 0.0}, {2, 0.0, 0.305, 660.0, 0.2, 1.0}};
}

Bytes grid_from_zero_file()
{
    FILE *f = new_file();
    for (int k = 0; k <= 30; k++)
        write_tones_frame(f, k * 0.01, grid_from_zero_tones());
    return bytes_of(f);
}

Bytes float32_sized_file()
{
    Bytes bytes = rbep_file();
    // Starts after the 16-byte file header. A frame's own header is 24 bytes: signature, size,
    // time, stream and matrix count.
    for (size_t at = 16; at + 24 <= bytes.size();) {
        const uint32_t size = be32_of(bytes, at + 4);
        const uint32_t matrices = be32_of(bytes, at + 20);
        const bool rbep = bytes[at] == 'R' && bytes[at + 1] == 'B' && bytes[at + 2] == 'E' && bytes[at + 3] == 'P';
        // The size field counts what follows it, so it begins with the 16 bytes of time, stream
        // and matrix count.
        uint32_t as_float32 = 16;
        size_t m = at + 24;
        for (uint32_t i = 0; i < matrices; i++) {
            const uint32_t type = be32_of(bytes, m + 4), rows = be32_of(bytes, m + 8), columns = be32_of(bytes, m + 12);
            const uint32_t element = type & 0xff;
            const uint32_t data = rows * columns * element;
            // The low byte of the type is the element size, and each matrix is padded to 8 bytes.
            // Three rows of seven float64 values take 168 bytes, but are counted as 84, padded to
            // 88.
            as_float32 += 16 + (rows * columns * (element == 8 ? 4 : element) + 7) / 8 * 8;
            m += 16 + (data + 7) / 8 * 8;
        }
        if (rbep)
            put_be32_at(bytes, at + 4, as_float32);
        // Steps by the size read before it was overwritten. The data keep their true length, so
        // stepping by the new size would land inside the frame.
        at += 8 + size;
    }
    return bytes;
}

std::vector<HeldTone> chord_sequence_tones()
{
    return {{1, 0.0, 0.5, 220.00, 0.20, 0.0},  {2, 0.0, 0.5, 277.18, 0.15, 0.5},  {3, 0.0, 0.5, 329.63, 0.10, 1.0},
            {4, 0.5, 1.0, 246.94, 0.20, -0.5}, {5, 0.5, 1.0, 311.13, 0.15, 1.5},  {6, 0.5, 1.0, 369.99, 0.10, -2.0},
            {7, 1.0, 1.5, 261.63, 0.20, 2.5},  {8, 1.0, 1.5, 329.63, 0.15, -1.0}, {9, 1.0, 1.5, 392.00, 0.10, 0.3}};
}

Bytes chord_sequence_file()
{
    FILE *f = new_file();
    write_text_frame(f, "1NVT", "NVT\tTableName\tFileInfo\nWrittenBy\tchord sequence\n");
    write_text_frame(f, "1TYP", "{\n  1FTD 1MRK {1BEG Begin; 1TRC Partials; 1END End;}\n}");
    const std::vector<HeldTone> tones = chord_sequence_tones();
    // Four frames for three chords: the one at 1.5 s only ends the last. Multiples of 0.5 are
    // exact in binary, so the == tests on start and end are reliable.
    for (int chord = 0; chord <= 3; chord++) {
        const double t = 0.5 * chord;
        std::vector<int32_t> begins, ends;
        std::vector<float> rows;
        for (const HeldTone &tone : tones) {
            if (tone.end == t)
                ends.push_back(static_cast<int32_t>(tone.index));
            if (tone.start == t) {
                begins.push_back(static_cast<int32_t>(tone.index));
                rows.insert(rows.end(), {static_cast<float>(tone.index), static_cast<float>(tone.freq),
                                         static_cast<float>(tone.amp), static_cast<float>(tone.phase0)});
            }
        }
        // The matrices point into ends, begins and rows, which must stay unchanged until the frame
        // is written. Ends come first, so at 0.5 s chord one closes before chord two begins. Empty
        // matrices are left out: the frame at 0 has two, the middle ones three, the last one.
        std::vector<SdifMatrixOut> m;
        if (!ends.empty())
            m.push_back({"1END", 0x0104, static_cast<int32_t>(ends.size()), 1, ends.data()});
        if (!begins.empty()) {
            m.push_back({"1BEG", 0x0104, static_cast<int32_t>(begins.size()), 1, begins.data()});
            m.push_back({"1TRC", 0x0004, static_cast<int32_t>(rows.size() / 4), 4, rows.data()});
        }
        if (write_sdif_frame(f, "1MRK", t, 0, m.data(), static_cast<int32_t>(m.size())) != 0)
            throw std::runtime_error("fixture write failed");
    }
    return bytes_of(f);
}

std::vector<HeldTone> low_rows_tones()
{
    // The last amplitude is 70 dB below 0.3: 0.3 x 10^-3.5, about 0.000095.
    return {{1, 0.01, 0.305, 0.047, 0.002, 0.0},
            {2, 0.01, 0.305, 12.0, 0.001, 0.0},
            {3, 0.01, 0.305, 200.0, 0.3, 0.2},
            {4, 0.01, 0.305, 400.0, 0.1, -0.7},
            {5, 0.01, 0.305, 800.0, 0.3 * std::pow(10.0, -70.0 / 20), 1.3}};
}

Bytes low_rows_file()
{
    FILE *f = new_file();
    for (int k = 1; k <= 30; k++)
        write_tones_frame(f, k * 0.01, low_rows_tones());
    return bytes_of(f);
}

std::vector<HeldTone> phase_mq_tones()
{
    return {{1, 0.0, 0.40, 300.0, 0.3, 0.5}, {2, 0.0, 0.40, 450.0, 0.2, -1.0}};
}

Bytes phases_fit_mq()
{
    const std::vector<HeldTone> tones = phase_mq_tones();
    return two_track_mq([&tones](size_t i, int k) { return tone_phase(tones[i], 0.01 * k); });
}

Bytes phases_unfit_mq()
{
    // The fixed seed gives the same phases, and so the same bytes, on each call.
    Random random = {18};
    std::vector<double> drawn;
    for (int n = 0; n < 80; n++)
        drawn.push_back(uniform(&random, -M_PI, M_PI));
    // The 80 draws are two per record: track i of record k takes number 2k + i.
    return two_track_mq([&drawn](size_t i, int k) { return drawn[static_cast<size_t>(k) * 2 + i]; });
}

Bytes mismatch_mq(double mismatch)
{
    const std::vector<HeldTone> tones = phase_mq_tones();
    return two_track_mq([&tones, mismatch](size_t i, int k) {
        // The offset grows with k, so each step from one record to the next is out by mismatch
        // once more. With 0.1, record 5 is shifted by 0.5 and record 6 by 0.6, before wrapping.
        return std::remainder(tone_phase(tones[i], 0.01 * k) + mismatch * k, TWO_PI);
    });
}

std::vector<FieldFixture> field_fixtures()
{
    return {{"gapped_grid.sdif", gapped_grid_file()},     {"grid_from_zero.sdif", grid_from_zero_file()},
            {"float32_sized.sdif", float32_sized_file()}, {"chord_sequence.sdif", chord_sequence_file()},
            {"low_rows.sdif", low_rows_file()},           {"phases_fit.mq", phases_fit_mq()},
            {"phases_unfit.mq", phases_unfit_mq()}};
}

// Writing the peak table as comma-separated values. The time of record k is
// k times the header's frame_period, shown like the other float32 columns.
// Rows are built with std::to_chars in a buffer that goes out in large
// writes; the numbers read as float_text and printf would write them.
#include "mqdump/csv.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "mqdump/number_text.h"
#include "mqdump/tracks.h"

constexpr size_t CSV_BUFFER = 1 << 18;
constexpr size_t CSV_ROW_MAX = 256;   // longer than any row: 4 integers and 4 floats

// Rows waiting to be written.
struct CsvBuffer {
    FILE *out;
    std::vector<char> bytes;
    size_t fill = 0;
};

static void flush_csv(CsvBuffer *buffer)
{
    if (buffer->fill > 0)
        std::fwrite(buffer->bytes.data(), 1, buffer->fill, buffer->out);
    buffer->fill = 0;
}

// The float at p as float_text writes it; the end of its text.
static char *put_csv_float(char *p, float value)
{
    if (std::isnan(value)) {
        std::memcpy(p, "nan", 3);
        return p + 3;
    }
    return std::to_chars(p, p + NUMBER_TEXT_SIZE, value).ptr;
}

template <typename Integer>
static char *put_csv_integer(char *p, Integer value)
{
    return std::to_chars(p, p + 24, value).ptr;
}

void print_csv(FILE *out, RecordWalk *walk, const DumpOptions *options)
{
    TrackNumbers tracks;
    double period = header_float(&walk->reader.header, HV_FRAME_PERIOD);
    CsvBuffer buffer = {out, std::vector<char>(CSV_BUFFER), 0};
    std::fputs("frame,position,amp,freq,phase,link,track,time\n", out);
    char time[NUMBER_TEXT_SIZE];
    while (walk_numbered_in_range(walk, options, &tracks)) {
        long k = walk->k;
        size_t time_length =
            static_cast<size_t>(put_csv_float(time, static_cast<float>(static_cast<double>(k) * period)) - time);
        char frame[24];
        size_t frame_length = static_cast<size_t>(put_csv_integer(frame, k) - frame);
        const MqRecord &record = walk->current;
        const long *id = tracks.id.data();
        for (size_t i = 0; i < record.size(); i++) {
            if (buffer.fill + CSV_ROW_MAX > buffer.bytes.size())
                flush_csv(&buffer);
            const MqPeak &p = record[i];
            char *at = buffer.bytes.data() + buffer.fill;
            std::memcpy(at, frame, frame_length);
            at += frame_length;
            *at++ = ',';
            at = put_csv_integer(at, i + 1);
            *at++ = ',';
            at = put_csv_float(at, p.amp);
            *at++ = ',';
            at = put_csv_float(at, p.freq);
            *at++ = ',';
            at = put_csv_float(at, p.phase);
            *at++ = ',';
            at = put_csv_integer(at, static_cast<int>(p.link));
            *at++ = ',';
            at = put_csv_integer(at, id[i]);
            *at++ = ',';
            std::memcpy(at, time, time_length);
            at += time_length;
            *at++ = '\n';
            buffer.fill = static_cast<size_t>(at - buffer.bytes.data());
        }
    }
    flush_csv(&buffer);
}

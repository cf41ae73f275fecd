// The frame writer: caps the record count, copies the records into the
// run's buffer big-endian, and writes them with one call.
#include "mqfile/frame_writer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "byte_order/byte_order.h"
#include "texts/converter_texts.h"

unsigned char *new_frame_buffer()
{
    return new (std::nothrow) unsigned char[MQ_MAX_PEAKS * MQ_PEAK_RECORD_SIZE];
}

void free_frame_buffer(unsigned char *buffer)
{
    delete[] buffer;
}

static void write_failed(FILE *stream)
{
    std::fputs(TEXT_FILE_WRITE_ERROR, stream);
    std::fflush(stdout);
    std::exit(1);
}

static void put_be32(unsigned char *out, const float *value)
{
    uint32_t bits;
    std::memcpy(&bits, value, 4);
    out[0] = static_cast<unsigned char>(bits >> 24);
    out[1] = static_cast<unsigned char>(bits >> 16);
    out[2] = static_cast<unsigned char>(bits >> 8);
    out[3] = static_cast<unsigned char>(bits);
}

// Puts the peak's record into the buffer, turned big-endian on the way when
// the host's order is the other one.
static void put_record(const MqFrameOutput &output, unsigned char *record, const MqPeak &peak)
{
    if (!output.needs_swap) {
        std::memcpy(record, &peak.amp, 4);
        std::memcpy(record + 4, &peak.freq, 4);
        std::memcpy(record + 8, &peak.phase, 4);
        std::memcpy(record + 12, &peak.link, 2);
        return;
    }
    put_be32(record, &peak.amp);
    put_be32(record + 4, &peak.freq);
    put_be32(record + 8, &peak.phase);
    uint16_t link = static_cast<uint16_t>(peak.link);
    record[12] = static_cast<unsigned char>(link >> 8);
    record[13] = static_cast<unsigned char>(link);
}

void write_mq_frame(const MqFrameOutput &output, const MqPeak *peaks, size_t count)
{
    size_t n = count;
    if (n > MQ_MAX_PEAKS) {
        std::printf(TEXT_FRAMELEN_REDUCED, static_cast<int>(MQ_MAX_PEAKS));
        n = MQ_MAX_PEAKS;
    }
    int16_t framelen = static_cast<int16_t>(n);
    if (output.needs_swap)
        swap16(&framelen);
    if (std::fwrite(&framelen, 2, 1, output.out) != 1)
        write_failed(stdout);

    for (size_t i = 0; i < n; i++)
        put_record(output, output.buffer + MQ_PEAK_RECORD_SIZE * i, peaks[i]);
    if (n > 0 && std::fwrite(output.buffer, MQ_PEAK_RECORD_SIZE, n, output.out) < n)
        write_failed(stderr);
}

// The frame writer: gathers the records in the run's buffer big-endian, caps
// their count, and writes them with one call.
#include "mqfile/frame_writer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "byte_order/byte_order.h"
#include "texts/converter_texts.h"

// Builds a frame in memory and sends it out as a count followed by packed records. put_mq_peak
// fills the buffer by position without checking the bound, then write_mq_frame writes the first
// count records, so positions 0 to count - 1 must be filled first. The buffer is reused from frame
// to frame.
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

void put_mq_peak(const MqFrameOutput &output, size_t i, const MqPeak &peak)
{
    unsigned char *record = output.buffer + MQ_PEAK_RECORD_SIZE * i;
    if (!output.needs_swap) {
        // Fields are copied one by one because a record is packed to 14 bytes: record 2 starts at
        // byte 28 and its link at 40.
        std::memcpy(record, &peak.amp, 4);
        std::memcpy(record + 4, &peak.freq, 4);
        std::memcpy(record + 8, &peak.phase, 4);
        std::memcpy(record + 12, &peak.link, 2);
        return;
    }
    put_be_float_at(record, peak.amp);
    put_be_float_at(record + 4, peak.freq);
    put_be_float_at(record + 8, peak.phase);
    put_be16_at(record + 12, static_cast<uint16_t>(peak.link));
}

void write_mq_frame(const MqFrameOutput &output, size_t count)
{
    size_t n = count;
    if (n > MQ_MAX_PEAKS) {
        std::printf(TEXT_FRAMELEN_REDUCED, static_cast<int>(MQ_MAX_PEAKS));
        n = MQ_MAX_PEAKS;
    }
    // The cap of 7168 keeps the count within 16 signed bits.
    int16_t framelen = static_cast<int16_t>(n);
    if (output.needs_swap)
        swap16(&framelen);
    if (std::fwrite(&framelen, 2, 1, output.out) != 1)
        write_failed(stdout);

    if (n > 0 && std::fwrite(output.buffer, MQ_PEAK_RECORD_SIZE, n, output.out) < n)
        write_failed(stderr);
}

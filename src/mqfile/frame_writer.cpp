// The frame records: the run's buffer, and each record put into it
// big-endian.
#include "mqfile/frame_writer.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "byte_order/byte_order.h"

// Provides the buffer in which a frame's peaks are packed, and the packing itself; writing it out
// is left to the caller.
unsigned char *new_frame_buffer()
{
    return new (std::nothrow) unsigned char[MQ_MAX_PEAKS * MQ_PEAK_RECORD_SIZE];
}

// Null is accepted, as delete[] ignores it.
void free_frame_buffer(unsigned char *buffer)
{
    delete[] buffer;
}

void put_mq_peak(const MqFrameOutput &output, size_t i, const MqPeak &peak)
{
    unsigned char *record = output.buffer + MQ_PEAK_RECORD_SIZE * i;
    if (!output.needs_swap) {
        // Record 1 starts at byte 14, not a multiple of 4, so floats are copied as bytes.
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

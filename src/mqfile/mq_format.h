// The layout of MQ frame records, shared by the writer and the reader: a
// big-endian 16-bit peak count (framelen), then one 14-byte record per peak:
// amp, freq, phase (float32) and link (int16).
#ifndef TRACKWELD_MQFILE_MQ_FORMAT_H
#define TRACKWELD_MQFILE_MQ_FORMAT_H

#include <cstddef>
#include <cstdint>

constexpr size_t MQ_MAX_PEAKS = 7168;
constexpr size_t MQ_PEAK_RECORD_SIZE = 14;

// One peak record, in host order.
struct MqPeak {
    float amp;
    float freq;
    float phase;
    int16_t link;   // 1-based position in the next record, 0 for none
};

#endif

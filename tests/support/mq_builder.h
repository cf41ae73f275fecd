// Builder for the bytes of MQ files used as fixtures: a header from a head
// file's strings and values, then frame records given peak by peak.
#ifndef TRACKWELD_TESTS_MQ_BUILDER_H
#define TRACKWELD_TESTS_MQ_BUILDER_H

#include <cstdint>
#include <vector>

#include "support/fixture_builder.h"

struct MqPeakRow {
    float amp, freq, phase;
    int16_t link;
};
using MqRecordRows = std::vector<MqPeakRow>;

// The header's ten strings as head holds them (string 10 included) and its
// ten values, then each record's framelen and peaks.
Bytes mq_bytes(const HeadFile &head, const std::vector<MqRecordRows> &records);

// The header length of mq_bytes(head, ...).
size_t mq_bytes_header_length(const HeadFile &head);

#endif

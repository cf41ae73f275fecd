// Byte builder for MQ fixtures.
#include "support/mq_builder.h"

// Lays out each record as a 16-bit peak count followed by 14 bytes a peak, so two peaks take 2 +
// 28 = 30 bytes after the header from head_bytes.
Bytes mq_bytes(const HeadFile &head, const std::vector<MqRecordRows> &records)
{
    Bytes out = head_bytes(head);
    for (const MqRecordRows &record : records) {
        put_be16(out, static_cast<int16_t>(record.size()));
        for (const MqPeakRow &p : record) {
            put_be_float(out, p.amp);
            put_be_float(out, p.freq);
            put_be_float(out, p.phase);
            put_be16(out, p.link);
        }
    }
    return out;
}

size_t mq_bytes_header_length(const HeadFile &head)
{
    return head_bytes(head).size();
}

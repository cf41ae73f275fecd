// Reading an MQ file back in tests: its header values and frame records, and
// the checks that every conversion's records must pass.
#ifndef TRACKWELD_TESTS_MQ_RECORDS_H
#define TRACKWELD_TESTS_MQ_RECORDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixture_builder.h"

struct PeakRecord {
    float amp, freq, phase;
    int16_t link;
};
using FrameRecord = std::vector<PeakRecord>;

// The frame records after a header of header_length bytes; false when they
// do not fill the file exactly.
bool read_frame_records(const Bytes &mq, size_t header_length, std::vector<FrameRecord> *frames);
// The same, failing the test when the records do not fill the file.
std::vector<FrameRecord> frame_records(const Bytes &mq, size_t header_length);

// Every link points into the next record, the last record links nowhere, and
// every track starts and ends on a zero-amplitude peak (links into a record
// capped at 7168 peaks excepted): link_fault describes the first breach of
// these rules, or is empty; expect_sound_links fails the test on one.
std::string link_fault(const std::vector<FrameRecord> &frames);
void expect_sound_links(const std::vector<FrameRecord> &frames);

// Header value (1 to 10) of an MQ file written for head.
float header_value(const Bytes &mq, const HeadFile &head, int value);
int32_t header_int_value(const Bytes &mq, const HeadFile &head, int value);

#endif

// Reading MQ files back, and the link checks on their frame records.
#include "support/mq_records.h"

#include <gtest/gtest.h>

#include <string>

// Parses the frame records of an MQ file and checks how links tie the peaks of neighbouring
// records into tracks. link_fault works on parsed records alone and returns text, which
// expect_sound_links turns into a test failure. The header readers count back from the length that
// mq_header_length gives.
static const size_t MQ_RECORD_CAP = 7168;

bool read_frame_records(const Bytes &mq, size_t header_length, std::vector<FrameRecord> *frames)
{
    frames->clear();
    size_t at = header_length;
    while (at + 2 <= mq.size()) {
        int16_t n = get_be16(mq, at);
        at += 2;
        // A peak takes 14 bytes: three floats and a 16-bit link. The sign is tested first because
        // a negative n cast to size_t would become huge.
        if (n < 0 || at + 14 * static_cast<size_t>(n) > mq.size())
            return false;
        FrameRecord frame;
        for (int i = 0; i < n; i++, at += 14)
            frame.push_back({get_be_float(mq, at), get_be_float(mq, at + 4), get_be_float(mq, at + 8),
                             get_be16(mq, at + 12)});
        frames->push_back(frame);
    }
    // A single leftover byte is too short for a count, so it ends the loop and fails here.
    return at == mq.size();
}

std::vector<FrameRecord> frame_records(const Bytes &mq, size_t header_length)
{
    std::vector<FrameRecord> frames;
    EXPECT_TRUE(read_frame_records(mq, header_length, &frames)) << "frame records must end with the file";
    return frames;
}

static std::string at_peak(size_t frame, size_t peak)
{
    return ", frame record " + std::to_string(frame) + " peak " + std::to_string(peak + 1);
}

std::string link_fault(const std::vector<FrameRecord> &frames)
{
    // One flag per peak, set when a link from the record before lands on it. Peaks still unset
    // after the main loop are where tracks start.
    std::vector<std::vector<bool>> reached(frames.size());
    for (size_t k = 0; k < frames.size(); k++)
        reached[k].assign(frames[k].size(), false);
    for (size_t k = 0; k < frames.size(); k++) {
        // A record capped at 7168 peaks lost the peaks that links beyond it
        // (or links too far to number, stored as 0) pointed to.
        bool next_capped = k + 1 < frames.size() && frames[k + 1].size() == MQ_RECORD_CAP;
        for (size_t i = 0; i < frames[k].size(); i++) {
            const PeakRecord &p = frames[k][i];
            if (next_capped && (p.link == 0 || p.link > static_cast<int>(MQ_RECORD_CAP)))
                continue;
            if (p.link == 0) {
                if (p.amp != 0.0f)
                    return "a track ends on a nonzero peak" + at_peak(k, i);
                continue;
            }
            if (k + 1 == frames.size())
                return "the last record links on" + at_peak(k, i);
            if (p.link < 0 || static_cast<size_t>(p.link) > frames[k + 1].size())
                return "a link points outside the next record" + at_peak(k, i);
            // Links count from 1, so link 1 marks element 0 of the next record.
            if (reached[k + 1][p.link - 1])
                return "two links reach one peak" + at_peak(k, i);
            reached[k + 1][p.link - 1] = true;
        }
    }
    for (size_t k = 0; k < frames.size(); k++)
        for (size_t i = 0; i < frames[k].size(); i++)
            if (!reached[k][i] && frames[k][i].amp != 0.0f)
                return "a track starts on a nonzero peak" + at_peak(k, i);
    return "";
}

void expect_sound_links(const std::vector<FrameRecord> &frames)
{
    EXPECT_EQ("", link_fault(frames));
}

// The ten values fill the last 40 header bytes, four each: value 1 starts 40 bytes before the
// header's end and value 10 starts 4 before it.
float header_value(const Bytes &mq, const HeadFile &head, int value)
{
    return get_be_float(mq, mq_header_length(head) - 40 + 4 * (value - 1));
}

int32_t header_int_value(const Bytes &mq, const HeadFile &head, int value)
{
    return get_be32(mq, mq_header_length(head) - 40 + 4 * (value - 1));
}

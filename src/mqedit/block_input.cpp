// Reading the records in blocks. A block holds the largest record and its
// successor's framelen besides, so that the bytes a record's peaks are
// handed out in are never moved before the next framelen has been taken.
#include "mqedit/block_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "byte_order/byte_order.h"

namespace {

constexpr size_t BLOCK_BYTES = size_t{1} << 18;   // well inside the caches that decoding reads them from

// Makes want bytes ready at input->at when the file holds them; returns how
// many are ready, at most want.
size_t block_ready(BlockInput *input, size_t want)
{
    if (input->end - input->at >= want || input->drained)
        return std::min(want, input->end - input->at);
    std::memmove(input->bytes.data(), input->bytes.data() + input->at, input->end - input->at);
    input->end -= input->at;
    input->at = 0;
    while (input->end < want && !input->drained) {
        ssize_t got = pread(input->fd, input->bytes.data() + input->end, input->bytes.size() - input->end, input->offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            input->drained = true;
            input->read_errno = got < 0 ? (errno != 0 ? errno : EIO) : 0;
            break;
        }
        input->end += static_cast<size_t>(got);
        input->offset += got;
    }
    return std::min(want, input->end);
}

} // namespace

int open_block_input(BlockInput *input, FILE *stream)
{
    if (open_mq_reader(&input->reader, stream) != 0)
        return -1;
    input->fd = fileno(stream);
    input->offset = static_cast<off_t>(input->reader.header_length);
    input->bytes.resize(BLOCK_BYTES + MQ_MAX_PEAKS * MQ_PEAK_RECORD_SIZE + 2);
    return 0;
}

long block_framelen(BlockInput *input)
{
    MqReader *reader = &input->reader;
    size_t got = block_ready(input, 2);
    if (got < 2) {
        reader->read_errno = input->read_errno;
        if (reader->read_errno != 0)
            reader->ending = RECORDS_END_READ_ERROR;
        else
            reader->ending = got == 0 ? RECORDS_END_CLEAN : RECORDS_END_IN_FRAMELEN;
        reader->bytes_left = got;
        return -1;
    }
    long framelen = static_cast<int16_t>(be16_at(input->bytes.data() + input->at));
    input->at += 2;
    if (framelen < 0 || framelen > static_cast<long>(MQ_MAX_PEAKS)) {
        reader->ending = RECORDS_END_BAD_FRAMELEN;
        reader->bad_framelen = framelen;
        return -1;
    }
    return framelen;
}

const unsigned char *block_peaks(BlockInput *input, long framelen)
{
    MqReader *reader = &input->reader;
    size_t want = static_cast<size_t>(framelen) * MQ_PEAK_RECORD_SIZE;
    size_t got = block_ready(input, want + 2);
    if (got < want) {
        reader->read_errno = input->read_errno;
        reader->ending = reader->read_errno != 0 ? RECORDS_END_READ_ERROR : RECORDS_END_IN_PEAKS;
        reader->bad_framelen = framelen;
        reader->bytes_left = got;
        return nullptr;
    }
    const unsigned char *peaks = input->bytes.data() + input->at;
    input->at += want;
    reader->records_read++;
    return peaks;
}

void close_block_input(BlockInput *input)
{
    close_mq_reader(&input->reader);
}

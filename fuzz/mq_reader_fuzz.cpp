// libFuzzer target over the streaming MQ reader: the header, then every
// record to the end, as the tools that read MQ files drive it, with the fault
// printers writing into a null stream. Every peak delivered, and where the
// records stop, is checked against the input's own bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mqfile/mq_reader.h"

static void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "MQ reader broke its contract: %s\n", what);
        std::abort();
    }
}

static uint32_t be32_at(const uint8_t *p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

static int16_t be16_at(const uint8_t *p)
{
    return static_cast<int16_t>((p[0] << 8) | p[1]);
}

static uint32_t bits_of(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The header read must be the input's first header_length bytes: ten
// strings of at most HEAD_STRING_MAX bytes each, then the ten values.
static void check_header(const MqReader *reader, const uint8_t *data, size_t size)
{
    size_t at = 0;
    for (int i = 0; i < HEADER_STRINGS; i++) {
        const char *s = reader->header.strings[i];
        require(s != nullptr, "a header string is missing");
        size_t length = std::strlen(s) + 1;
        require(length <= static_cast<size_t>(HEAD_STRING_MAX), "a header string is too long");
        require(at + length <= size && std::memcmp(s, data + at, length) == 0, "a header string is not the input's");
        at += length;
    }
    require(at + 4 * HEADER_VALUES == static_cast<size_t>(reader->header_length), "header length");
    for (int i = 0; i < HEADER_VALUES; i++)
        require(static_cast<uint32_t>(header_int(&reader->header, i)) == be32_at(data + at + 4 * i),
                "a header value is not the input's");
}

// Reads every record; each must hold the bytes at its place, and the reader
// must stop where and why the bytes say.
static void check_records(MqReader *reader, const uint8_t *data, size_t size, FILE *null_out)
{
    size_t at = static_cast<size_t>(reader->header_length);
    long records = 0;
    MqRecord record;
    while (read_mq_record(reader, &record) == 1) {
        records++;
        require(size - at >= 2, "a record was read without its framelen");
        int16_t framelen = be16_at(data + at);
        require(framelen >= 0 && record.size() == static_cast<size_t>(framelen), "record size is not its framelen");
        require(record.size() <= MQ_MAX_PEAKS, "a record holds more than the peak cap");
        at += 2;
        require(size - at >= record.size() * MQ_PEAK_RECORD_SIZE, "a record was read past the input's end");
        for (const MqPeak &peak : record) {
            require(bits_of(peak.amp) == be32_at(data + at) && bits_of(peak.freq) == be32_at(data + at + 4) &&
                        bits_of(peak.phase) == be32_at(data + at + 8) && peak.link == be16_at(data + at + 12),
                    "a peak is not the input's bytes");
            at += MQ_PEAK_RECORD_SIZE;
        }
    }
    require(reader->records_read == records, "records_read is not the records delivered");
    size_t left = size - at;
    switch (reader->ending) {
    case RECORDS_END_CLEAN:
        require(left == 0, "a clean end before the input's end");
        break;
    case RECORDS_END_IN_FRAMELEN:
        require(left == 1 && reader->bytes_left == 1, "a cut framelen where there is none");
        break;
    case RECORDS_END_BAD_FRAMELEN: {
        require(left >= 2, "a bad framelen without one");
        long framelen = be16_at(data + at);
        require(framelen == reader->bad_framelen, "the bad framelen is not the input's");
        require(framelen < 0 || framelen > static_cast<long>(MQ_MAX_PEAKS), "a framelen within the cap refused");
        break;
    }
    case RECORDS_END_IN_PEAKS:
        require(left >= 2 && reader->bad_framelen == be16_at(data + at), "a cut record without its framelen");
        require(reader->bytes_left == left - 2, "the bytes left of a cut record");
        require(left - 2 < static_cast<size_t>(reader->bad_framelen) * MQ_PEAK_RECORD_SIZE,
                "a whole record called cut");
        break;
    case RECORDS_END_READ_ERROR:
    case RECORDS_GOING:
        require(false, "the records end without a reason, or with a read error from memory");
        break;
    }
    print_records_ending(null_out, reader);
    require(read_mq_record(reader, &record) == 0, "a record after the end");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FILE *null_out = std::fopen("/dev/null", "w");
    require(null_out != nullptr, "no null stream");
    // fmemopen refuses a size of 0 on some C libraries: an empty input is
    // left to the unit tests.
    if (size == 0)
        return 0;
    std::vector<unsigned char> copy(data, data + size);
    FILE *stream = fmemopen(copy.data(), size, "rb");
    require(stream != nullptr, "no memory stream for the input");
    MqReader reader;
    if (open_mq_reader(&reader, stream) == 0) {
        require(reader.header_fault == HEADER_WHOLE, "a header fault on a header read whole");
        require(!looks_like_sdif(data, size), "an SDIF file read as an MQ file");
        require(!looks_like_sound_file(data, size), "a sound file read as an MQ file");
        check_header(&reader, data, size);
        check_records(&reader, data, size, null_out);
    } else {
        require(reader.header_fault != HEADER_WHOLE && reader.header_fault != HEADER_READ_ERROR,
                "a header refused without a fault, or with a read error from memory");
        require((reader.header_fault == HEADER_IS_SDIF) == (looks_like_sdif(data, size) != 0),
                "SDIF files told apart wrongly");
        require((reader.header_fault == HEADER_IS_SOUND) ==
                    (looks_like_sdif(data, size) == 0 && looks_like_sound_file(data, size) != 0),
                "sound files told apart wrongly");
        print_header_fault(null_out, &reader);
    }
    close_mq_reader(&reader);
    std::fclose(stream);
    return 0;
}

// The streaming MQ reader. The header goes through read_analysis_header, as
// the converter's head files do; its string bound holds for MQ files too,
// whose strings come from a head file or are the 26-byte calendar text.
// Each record is read with one read and turned to host order.
#include "mqfile/mq_reader.h"

#include <cerrno>
#include <cstring>

#include "byte_order/byte_order.h"

static void take_errno(MqReader *reader)
{
    reader->read_errno = std::ferror(reader->stream) ? (errno != 0 ? errno : EIO) : 0;
}

// The slots read_analysis_header filled before it failed tell which string
// failed; the copy's end, or the stream's state, tells why.
static void find_header_fault(MqReader *reader, FILE *copy)
{
    int read = 0;
    while (read < HEADER_STRINGS && reader->header.strings[read] != nullptr)
        read++;
    take_errno(reader);
    if (reader->read_errno != 0) {
        reader->header_fault = HEADER_READ_ERROR;
    } else if (read == HEADER_STRINGS) {
        reader->header_fault = HEADER_VALUES_CUT;
    } else {
        reader->fault_string = read + 1;
        reader->header_fault = std::feof(copy) ? HEADER_STRING_CUT : HEADER_STRING_TOO_LONG;
    }
}

int looks_like_sdif(const unsigned char *bytes, size_t count)
{
    if (count < 8 || std::memcmp(bytes, "SDIF", 4) != 0)
        return 0;
    uint32_t size = be32_at(bytes + 4);
    return size >= 8 && size % 8 == 0 && size < 0x10000;
}

int looks_like_sound_file(const unsigned char *bytes, size_t count)
{
    if (count >= 12 && (std::memcmp(bytes, "RIFF", 4) == 0 || std::memcmp(bytes, "RF64", 4) == 0))
        return std::memcmp(bytes + 8, "WAVE", 4) == 0;
    if (count >= 12 && std::memcmp(bytes, "FORM", 4) == 0)
        return std::memcmp(bytes + 8, "AIFF", 4) == 0 || std::memcmp(bytes + 8, "AIFC", 4) == 0;
    // FLAC: the first metadata block is STREAMINFO (type 0, perhaps marked
    // last), 34 bytes long.
    if (count >= 8 && std::memcmp(bytes, "fLaC", 4) == 0)
        return (bytes[4] & 0x7f) == 0 && bytes[5] == 0 && bytes[6] == 0 && bytes[7] == 34;
    // Ogg: stream structure version 0, the first page flagged as the
    // beginning of its stream.
    if (count >= 6 && std::memcmp(bytes, "OggS", 4) == 0)
        return bytes[4] == 0 && (bytes[5] & 0x02) != 0;
    return 0;
}

// Takes from the stream, without ever stepping back, the bytes that the
// header reader will look at: each string up to its NUL or one byte past
// the longest a string may be, then the ten values. A pipe is read that way
// as well as a file, and the stream is left where the records begin.
static std::vector<unsigned char> take_header_bytes(FILE *stream)
{
    std::vector<unsigned char> bytes;
    for (int i = 0; i < HEADER_STRINGS; i++) {
        int length = 0, c = 1;
        while (c != 0 && length <= HEAD_STRING_MAX) {
            if ((c = std::fgetc(stream)) == EOF)
                return bytes;
            bytes.push_back(static_cast<unsigned char>(c));
            length++;
        }
        if (c != 0)
            return bytes;   // too long: the header reader stops there
    }
    for (int i = 0; i < 4 * HEADER_VALUES; i++) {
        int c = std::fgetc(stream);
        if (c == EOF)
            return bytes;
        bytes.push_back(static_cast<unsigned char>(c));
    }
    return bytes;
}

int open_mq_reader(MqReader *reader, FILE *stream)
{
    reader->stream = stream;
    errno = 0;
    // From the start of a file; a pipe is read from where it stands.
    if (std::fseek(stream, 0, SEEK_SET) != 0 && errno != ESPIPE) {
        reader->header_fault = HEADER_READ_ERROR;
        reader->read_errno = errno;
        return -1;
    }
    errno = 0;
    std::vector<unsigned char> bytes = take_header_bytes(stream);
    if (looks_like_sdif(bytes.data(), bytes.size())) {
        reader->header_fault = HEADER_IS_SDIF;
        return -1;
    }
    if (looks_like_sound_file(bytes.data(), bytes.size())) {
        reader->header_fault = HEADER_IS_SOUND;
        return -1;
    }
    // The header reader steps back over each string it has measured, so it
    // reads the bytes taken rather than the stream. One spare byte keeps
    // the copy open when nothing was taken.
    bytes.push_back(0);
    FILE *copy = fmemopen(bytes.data(), bytes.size() - 1 == 0 ? 1 : bytes.size() - 1, "rb");
    if (copy == nullptr) {
        reader->header_fault = HEADER_READ_ERROR;
        reader->read_errno = errno != 0 ? errno : ENOMEM;
        return -1;
    }
    if (bytes.size() == 1)
        std::fgetc(copy);   // the spare byte: the copy is empty
    int read = read_analysis_header(copy, &reader->header);
    if (read != 0)
        find_header_fault(reader, copy);
    std::fclose(copy);
    if (read != 0)
        return -1;
    reader->header_length = static_cast<long>(bytes.size() - 1);
    reader->buffer.resize(MQ_MAX_PEAKS * MQ_PEAK_RECORD_SIZE);
    return 0;
}

int read_mq_record(MqReader *reader, MqRecord *record)
{
    if (reader->ending != RECORDS_GOING)
        return 0;
    unsigned char length_bytes[2];
    size_t got = read_raw(length_bytes, 2, reader->stream);
    if (got < 2) {
        take_errno(reader);
        if (reader->read_errno != 0)
            reader->ending = RECORDS_END_READ_ERROR;
        else
            reader->ending = got == 0 ? RECORDS_END_CLEAN : RECORDS_END_IN_FRAMELEN;
        reader->bytes_left = got;
        return 0;
    }
    long framelen = static_cast<int16_t>(be16_at(length_bytes));
    if (framelen < 0 || framelen > static_cast<long>(MQ_MAX_PEAKS)) {
        reader->ending = RECORDS_END_BAD_FRAMELEN;
        reader->bad_framelen = framelen;
        return 0;
    }
    size_t want = static_cast<size_t>(framelen) * MQ_PEAK_RECORD_SIZE;
    got = read_raw(reader->buffer.data(), want, reader->stream);
    if (got < want) {
        take_errno(reader);
        reader->ending = reader->read_errno != 0 ? RECORDS_END_READ_ERROR : RECORDS_END_IN_PEAKS;
        reader->bad_framelen = framelen;
        reader->bytes_left = got;
        return 0;
    }
    record->resize(static_cast<size_t>(framelen));
    for (size_t i = 0; i < record->size(); i++) {
        const unsigned char *at = reader->buffer.data() + MQ_PEAK_RECORD_SIZE * i;
        (*record)[i] = {be_float_at(at), be_float_at(at + 4), be_float_at(at + 8), static_cast<int16_t>(be16_at(at + 12))};
    }
    reader->records_read++;
    return 1;
}

void close_mq_reader(MqReader *reader)
{
    free_header_strings(&reader->header);
}

void print_header_fault(FILE *out, const MqReader *reader)
{
    switch (reader->header_fault) {
    case HEADER_WHOLE:
        break;
    case HEADER_IS_SDIF:
        std::fprintf(out, "this is an SDIF file, not an MQ file");
        break;
    case HEADER_IS_SOUND:
        std::fprintf(out, "this is a sound file, not an MQ file");
        break;
    case HEADER_STRING_CUT:
        std::fprintf(out, "not readable as an MQ file: header: the file ends inside string %d", reader->fault_string);
        break;
    case HEADER_STRING_TOO_LONG:
        std::fprintf(out, "not readable as an MQ file: header: string %d has no NUL within %d bytes",
                     reader->fault_string, HEAD_STRING_MAX);
        break;
    case HEADER_VALUES_CUT:
        std::fprintf(out, "not readable as an MQ file: header: the file ends inside the ten values");
        break;
    case HEADER_READ_ERROR:
        std::fprintf(out, "not readable as an MQ file: header: %s", std::strerror(reader->read_errno));
        break;
    }
}

void print_records_ending(FILE *out, const MqReader *reader)
{
    long k = reader->records_read;
    switch (reader->ending) {
    case RECORDS_GOING:
    case RECORDS_END_CLEAN:
        break;
    case RECORDS_END_IN_FRAMELEN:
        std::fprintf(out, "record %ld: the file ends inside its framelen (1 of 2 bytes)", k);
        break;
    case RECORDS_END_BAD_FRAMELEN:
        std::fprintf(out, "record %ld: framelen %ld is outside 0 to %zu", k, reader->bad_framelen, MQ_MAX_PEAKS);
        break;
    case RECORDS_END_IN_PEAKS:
        std::fprintf(out, "record %ld: incomplete, framelen %ld needs %ld bytes of peaks, the file holds %zu", k,
                     reader->bad_framelen, reader->bad_framelen * static_cast<long>(MQ_PEAK_RECORD_SIZE),
                     reader->bytes_left);
        break;
    case RECORDS_END_READ_ERROR:
        std::fprintf(out, "record %ld: %s", k, std::strerror(reader->read_errno));
        break;
    }
}

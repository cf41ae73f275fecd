// The MQ reader. The header goes through read_analysis_header, as the
// converter's head files do; its string bound holds for MQ files too, whose
// strings come from a head file or are the 26-byte calendar text. Records
// are read whole, one read per record, and turned to host order with the
// shared swaps.
#include "mqdump/mq_reader.h"

#include <cerrno>
#include <cstring>

#include "sdif/byte_order.h"

// Loads an MQ file into memory and keeps enough about a failure to explain it later. read_mq_file
// reads the header, then read_records appends records until one cannot be read whole. The outcome
// goes into the fields of MqFile, from which the two print functions make their messages. A bad
// header makes the read fail, while records that stop short only set ending, so callers have to
// look at that too.
constexpr size_t PEAK_BYTES = 14;

static void take_errno(MqFile *file, FILE *stream)
{
    // A short read at the end of the file leaves 0 here, which is how callers tell it from a
    // refused read; EIO stands in when the stream reports an error without an errno.
    file->read_errno = std::ferror(stream) ? (errno != 0 ? errno : EIO) : 0;
}

// The slots read_analysis_header filled before it failed tell which string
// failed; the stream's state tells why.
static void find_header_fault(MqFile *file, FILE *stream)
{
    int read = 0;
    // Relies on unfilled slots being null, as in a fresh MqFile. With two strings read the loop
    // stops at 2, and the fault is reported for string 3.
    while (read < HEADER_STRINGS && file->header.strings[read] != nullptr)
        read++;
    take_errno(file, stream);
    // A read error is tested first, because it can strike in a string or in the values and would
    // otherwise pass for a short file.
    if (file->read_errno != 0) {
        file->header_fault = HEADER_READ_ERROR;
    } else if (read == HEADER_STRINGS) {
        file->header_fault = HEADER_VALUES_CUT;
    } else {
        file->fault_string = read + 1;
        file->header_fault = std::feof(stream) ? HEADER_STRING_CUT : HEADER_STRING_TOO_LONG;
    }
}

static float take_float(const unsigned char *at, int swap)
{
    unsigned char bytes[4];
    // Copied out because a peak's fields need not be aligned in the buffer: the second peak starts
    // at byte 14. The swap then works on the copy.
    std::memcpy(bytes, at, 4);
    if (swap)
        swap32(bytes);
    float value;
    std::memcpy(&value, bytes, 4);
    return value;
}

static int16_t take_int16(const unsigned char *at, int swap)
{
    unsigned char bytes[2];
    std::memcpy(bytes, at, 2);
    if (swap)
        swap16(bytes);
    int16_t value;
    std::memcpy(&value, bytes, 2);
    return value;
}

// Reads records until the file ends or a record cannot be read whole.
static void read_records(MqFile *file, FILE *stream, int swap)
{
    // Sized for the largest framelen accepted, 7168 * 14 = 100352 bytes, and reused for each
    // record.
    std::vector<unsigned char> buffer(MQ_FRAMELEN_MAX * PEAK_BYTES);
    for (;;) {
        unsigned char length_bytes[2];
        size_t got = read_raw(length_bytes, 2, stream);
        if (got < 2) {
            take_errno(file, stream);
            if (file->read_errno != 0)
                file->ending = RECORDS_END_READ_ERROR;
            else
                file->ending = got == 0 ? RECORDS_END_CLEAN : RECORDS_END_IN_FRAMELEN;
            file->bytes_left = got;
            return;
        }
        long framelen = take_int16(length_bytes, swap);
        // The length is signed, so ff ff reads as -1. This test must come before the read, as it
        // keeps want within the buffer. Nothing after a bad length can be located, so reading
        // stops.
        if (framelen < 0 || framelen > MQ_FRAMELEN_MAX) {
            file->ending = RECORDS_END_BAD_FRAMELEN;
            file->bad_framelen = framelen;
            return;
        }
        size_t want = static_cast<size_t>(framelen) * PEAK_BYTES;
        got = read_raw(buffer.data(), want, stream);
        // A framelen of 0 wants no bytes, never gets here and is stored as an empty record. If 10
        // peaks need 140 bytes and 100 are left, the whole record is discarded and bytes_left is
        // 100.
        if (got < want) {
            take_errno(file, stream);
            file->ending = file->read_errno != 0 ? RECORDS_END_READ_ERROR : RECORDS_END_IN_PEAKS;
            file->bad_framelen = framelen;
            file->bytes_left = got;
            return;
        }
        MqRecord record(static_cast<size_t>(framelen));
        for (size_t i = 0; i < record.size(); i++) {
            const unsigned char *at = buffer.data() + PEAK_BYTES * i;
            record[i] = {take_float(at, swap), take_float(at + 4, swap), take_float(at + 8, swap),
                         take_int16(at + 12, swap)};
        }
        file->records.push_back(std::move(record));
    }
}

int read_mq_file(FILE *stream, MqFile *file)
{
    // Cleared so that take_errno does not report an errno left over from earlier calls.
    errno = 0;
    if (read_analysis_header(stream, &file->header) != 0) {
        find_header_fault(file, stream);
        return -1;
    }
    // Taken before the records are read, while the stream still stands at the end of the header.
    file->header_length = std::ftell(stream);
    read_records(file, stream, host_needs_swap());
    return 0;
}

void free_mq_file(MqFile *file)
{
    // Clears the strings and records only; the fault and ending fields keep their values.
    free_header_strings(&file->header);
    file->records.clear();
}

void print_header_fault(FILE *out, const MqFile *file)
{
    switch (file->header_fault) {
    case HEADER_WHOLE:
        break;
    case HEADER_STRING_CUT:
        std::fprintf(out, "header: the file ends inside string %d", file->fault_string);
        break;
    case HEADER_STRING_TOO_LONG:
        std::fprintf(out, "header: string %d has no NUL within %d bytes", file->fault_string, HEAD_STRING_MAX);
        break;
    case HEADER_VALUES_CUT:
        std::fprintf(out, "header: the file ends inside the ten values");
        break;
    case HEADER_READ_ERROR:
        std::fprintf(out, "header: %s", std::strerror(file->read_errno));
        break;
    }
}

void print_records_ending(FILE *out, const MqFile *file)
{
    // Only whole records are stored, so their number is also the index, from 0, of the record that
    // failed.
    size_t k = file->records.size();
    switch (file->ending) {
    case RECORDS_END_CLEAN:
        break;
    case RECORDS_END_IN_FRAMELEN:
        // One byte is the only possibility here, since none would have been a clean end.
        std::fprintf(out, "record %zu: the file ends inside its framelen (1 of 2 bytes)", k);
        break;
    case RECORDS_END_BAD_FRAMELEN:
        std::fprintf(out, "record %zu: framelen %ld is outside 0 to %ld", k, file->bad_framelen, MQ_FRAMELEN_MAX);
        break;
    case RECORDS_END_IN_PEAKS:
        std::fprintf(out, "record %zu: incomplete, framelen %ld needs %ld bytes of peaks, the file holds %zu", k,
                     file->bad_framelen, file->bad_framelen * static_cast<long>(PEAK_BYTES), file->bytes_left);
        break;
    case RECORDS_END_READ_ERROR:
        std::fprintf(out, "record %zu: %s", k, std::strerror(file->read_errno));
        break;
    }
}

// The whole-file SDIF reader: sizes are checked before anything is read, so
// a frame or matrix that claims more than the file holds is reported where it
// stops, and memory grows only with the bytes actually read.
#include "sdif/sdif_scan.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "byte_order/byte_order.h"

std::string signature_text(const char *signature)
{
    std::string text;
    for (int i = 0; i < 4; i++) {
        unsigned char c = static_cast<unsigned char>(signature[i]);
        if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    return text;
}

static std::string frame_where(const SdifScan *scan)
{
    char text[96];
    std::snprintf(text, sizeof text, "frame %" PRId64 " (%s at byte %" PRId64 ")", scan->frame.ordinal,
                  signature_text(scan->frame.signature).c_str(), scan->frame.offset);
    return text;
}

static std::string matrix_where(const SdifScan *scan, const SdifScanMatrix *matrix)
{
    char text[80];
    std::snprintf(text, sizeof text, "matrix %d (%s at byte %" PRId64 ") of ", matrix->ordinal,
                  signature_text(matrix->signature).c_str(), matrix->offset);
    return text + frame_where(scan);
}

static int fail(SdifScan *scan, const std::string &text)
{
    scan->fault = text;
    return -1;
}

// Why a read came up short: the end of the file or a read error.
static std::string shortfall(const SdifScan *scan)
{
    if (std::ferror(scan->stream))
        return std::string("read error: ") + std::strerror(errno);
    return "the file ends";
}

// Reads exactly n bytes; false on a shortfall.
static bool read_exactly(SdifScan *scan, unsigned char *dest, size_t n)
{
    size_t got = std::fread(dest, 1, n, scan->stream);
    scan->offset += static_cast<int64_t>(got);
    return got == n;
}

// Passes over n bytes by reading them, so that a stream that cannot seek
// works and a file cut short is noticed.
static bool skip_bytes(SdifScan *scan, int64_t n)
{
    unsigned char buffer[8192];
    while (n > 0) {
        size_t want = n < static_cast<int64_t>(sizeof buffer) ? static_cast<size_t>(n) : sizeof buffer;
        if (!read_exactly(scan, buffer, want))
            return false;
        n -= static_cast<int64_t>(want);
    }
    return true;
}

int sdif_element_size(int32_t data_type)
{
    int size = data_type & 0xff;
    return size == 1 || size == 2 || size == 4 || size == 8 ? size : 0;
}

int open_sdif_scan(SdifScan *scan, FILE *stream)
{
    *scan = SdifScan();
    scan->stream = stream;
    unsigned char bytes[16];
    size_t got = std::fread(bytes, 1, 4, stream);
    scan->offset = static_cast<int64_t>(got);
    if (got < 4 || std::memcmp(bytes, "SDIF", 4) != 0)
        return fail(scan, "not an SDIF file: it does not begin with \"SDIF\"");
    if (!read_exactly(scan, bytes + 4, 12))
        return fail(scan, shortfall(scan) + " inside the file header");
    scan->header_size = static_cast<int32_t>(be32_at(bytes + 4));
    scan->format_version = static_cast<int32_t>(be32_at(bytes + 8));
    scan->types_version = static_cast<int32_t>(be32_at(bytes + 12));
    if (scan->header_size < 8 || scan->header_size % 8 != 0)
        return fail(scan,
                    "bad file header size " + std::to_string(scan->header_size) + " (a multiple of 8, at least 8)");
    if (scan->format_version < 3)
        return fail(scan, "SDIF format version " + std::to_string(scan->format_version) + " is older than 3");
    if (!skip_bytes(scan, scan->header_size - 8))
        return fail(scan, shortfall(scan) + " inside the file header");
    return 0;
}

// Passes over the rest of the current frame, matrix by matrix, so that each
// is checked as a read one would be.
static int finish_frame(SdifScan *scan)
{
    SdifScanMatrix matrix;
    int got;
    while ((got = scan_next_matrix(scan, &matrix)) == 1) {
    }
    return got;
}

int scan_next_frame(SdifScan *scan, SdifScanFrame *frame)
{
    if (scan->frame.ordinal > 0 && finish_frame(scan) != 0)
        return -1;
    SdifScanFrame next = {};
    next.ordinal = scan->frame.ordinal + 1;
    next.offset = scan->offset;
    unsigned char bytes[24];
    size_t got = std::fread(bytes, 1, 24, scan->stream);
    scan->offset += static_cast<int64_t>(got);
    if (got == 0 && !std::ferror(scan->stream))
        return 0;
    std::memcpy(next.signature, bytes, 4);
    if (got < 4)
        std::memset(next.signature, '?', 4);
    scan->frame = next;
    if (got < 24)
        return fail(scan, shortfall(scan) + " inside the header of " + frame_where(scan));
    next.size = static_cast<int32_t>(be32_at(bytes + 4));
    next.time = be_double_at(bytes + 8);
    next.stream_id = static_cast<int32_t>(be32_at(bytes + 16));
    next.matrix_count = static_cast<int32_t>(be32_at(bytes + 20));
    scan->frame = next;
    if (next.size < 16)
        return fail(scan,
                    frame_where(scan) + ": its size, " + std::to_string(next.size) +
                        " bytes, leaves no room for its time, stream ID and matrix count");
    if (next.matrix_count < 0)
        return fail(scan, frame_where(scan) + ": negative matrix count " + std::to_string(next.matrix_count));
    scan->frame_left = static_cast<int64_t>(next.size) - 16;
    scan->matrices_left = next.matrix_count;
    scan->matrix_open = false;
    *frame = next;
    return 1;
}

// The end of a matrix's data: the bytes after what was read, to its padding.
static int close_matrix(SdifScan *scan, int64_t consumed)
{
    if (!scan->matrix_open)
        return 0;
    scan->matrix_open = false;
    if (!skip_bytes(scan, scan->matrix.padded_bytes - consumed))
        return fail(scan,
                    shortfall(scan) + " inside " + matrix_where(scan, &scan->matrix) + ": " + frame_where(scan) +
                        " runs past the end of the file");
    return 0;
}

int scan_next_matrix(SdifScan *scan, SdifScanMatrix *matrix)
{
    if (close_matrix(scan, 0) != 0)
        return -1;
    const int64_t used = static_cast<int64_t>(scan->frame.size) - 16 - scan->frame_left;
    if (scan->matrices_left == 0) {
        if (scan->frame_left != 0)
            return fail(scan,
                        frame_where(scan) + ": its size, " + std::to_string(scan->frame.size) +
                            " bytes, disagrees with its " + std::to_string(scan->frame.matrix_count) +
                            " matrices, which end after " + std::to_string(used + 16) + " bytes");
        return 0;
    }
    SdifScanMatrix next = {};
    next.ordinal = scan->frame.matrix_count - scan->matrices_left + 1;
    next.offset = scan->offset;
    std::memset(next.signature, '?', 4);
    if (scan->frame_left < 16)
        return fail(scan,
                    frame_where(scan) + ": its size, " + std::to_string(scan->frame.size) +
                        " bytes, leaves no room for the header of matrix " + std::to_string(next.ordinal));
    unsigned char bytes[16];
    bool whole = read_exactly(scan, bytes, 16);
    std::memcpy(next.signature, bytes, 4);
    if (!whole)
        return fail(scan,
                    shortfall(scan) + " inside the header of matrix " + std::to_string(next.ordinal) + " of " +
                        frame_where(scan));
    next.data_type = static_cast<int32_t>(be32_at(bytes + 4));
    next.rows = static_cast<int32_t>(be32_at(bytes + 8));
    next.columns = static_cast<int32_t>(be32_at(bytes + 12));
    scan->frame_left -= 16;
    scan->matrices_left--;
    if (next.rows < 0 || next.columns < 0)
        return fail(scan, matrix_where(scan, &next) + ": negative " + (next.rows < 0 ? "row" : "column") + " count");
    const int64_t cells = static_cast<int64_t>(next.rows) * next.columns;   // below 2^62
    const int element = sdif_element_size(next.data_type);
    if (cells > 0 && element == 0) {
        char type[16];
        std::snprintf(type, sizeof type, "0x%04" PRIx32, static_cast<uint32_t>(next.data_type));
        return fail(scan, matrix_where(scan, &next) + ": data type " + type + " has no known element size");
    }
    if (cells > scan->frame_left / (element > 0 ? element : 1))
        return fail(scan,
                    matrix_where(scan, &next) + ": its " + std::to_string(next.rows) + " rows of " +
                        std::to_string(next.columns) + " columns run past the frame's size (" +
                        std::to_string(scan->frame_left) + " bytes left)");
    next.data_bytes = cells * element;
    next.padded_bytes = (next.data_bytes + 7) / 8 * 8;
    if (next.padded_bytes > scan->frame_left)
        return fail(scan, matrix_where(scan, &next) + ": its padding runs past the frame's size");
    scan->frame_left -= next.padded_bytes;
    scan->matrix = next;
    scan->matrix_open = true;
    *matrix = next;
    return 1;
}

int scan_matrix_values(SdifScan *scan, int32_t keep, std::vector<double> *values)
{
    const SdifScanMatrix &m = scan->matrix;
    if (!scan->matrix_open || (m.data_type != SDIF_FLOAT32 && m.data_type != SDIF_FLOAT64))
        return fail(scan, "values asked of a matrix that holds no numbers");
    const size_t width = m.data_type == SDIF_FLOAT64 ? 8 : 4;
    if (m.columns == 0)
        return close_matrix(scan, 0);   // rows of nothing, however many

    // Element by element through a fixed buffer, whatever a row's width.
    unsigned char buffer[16384];
    int64_t left = m.data_bytes;
    int32_t column = 0;
    while (left > 0) {
        size_t want = left < static_cast<int64_t>(sizeof buffer) ? static_cast<size_t>(left) : sizeof buffer;
        if (!read_exactly(scan, buffer, want)) {
            scan->matrix_open = false;
            return fail(scan,
                        shortfall(scan) + " inside " + matrix_where(scan, &m) + ": " + frame_where(scan) +
                            " runs past the end of the file");
        }
        left -= static_cast<int64_t>(want);
        for (size_t at = 0; at < want; at += width) {
            if (column < keep)
                values->push_back(width == 8 ? be_double_at(buffer + at) : static_cast<double>(be_float_at(buffer + at)));
            if (++column == m.columns) {
                for (int32_t c = m.columns; c < keep; c++)
                    values->push_back(0.0);
                column = 0;
            }
        }
    }
    return close_matrix(scan, m.data_bytes);
}

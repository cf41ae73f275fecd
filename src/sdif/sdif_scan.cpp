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

// The scan's own buffer: the stream is read a block at a time, so that a
// matrix's data can be decoded where it lies.
static const size_t SCAN_BUFFER_BYTES = size_t{1} << 20;

// Reads from the stream into the buffer after the bytes it holds, moving
// those to its start first; false when the stream gives nothing more.
static bool fill_buffer(SdifScan *scan)
{
    if (scan->buffer.size() < SCAN_BUFFER_BYTES)
        scan->buffer.resize(SCAN_BUFFER_BYTES);
    const size_t held = scan->buffer_end - scan->buffer_at;
    if (scan->buffer_at > 0) {
        std::memmove(scan->buffer.data(), scan->buffer.data() + scan->buffer_at, held);
        scan->buffer_at = 0;
        scan->buffer_end = held;
    }
    const size_t got = std::fread(scan->buffer.data() + held, 1, scan->buffer.size() - held, scan->stream);
    scan->buffer_end += got;
    return got > 0;
}

// Up to n bytes of the stream, through the buffer; how many it got. A
// request as large as the buffer, with the buffer empty, is read straight.
static size_t stream_read(SdifScan *scan, unsigned char *dest, size_t n)
{
    size_t got = 0;
    while (got < n) {
        if (scan->buffer_at == scan->buffer_end) {
            if (n - got >= SCAN_BUFFER_BYTES)
                return got + std::fread(dest + got, 1, n - got, scan->stream);
            if (!fill_buffer(scan))
                break;
        }
        const size_t held = scan->buffer_end - scan->buffer_at;
        const size_t take = n - got < held ? n - got : held;
        std::memcpy(dest + got, scan->buffer.data() + scan->buffer_at, take);
        scan->buffer_at += take;
        got += take;
    }
    return got;
}

// Reads up to n bytes, those read past a frame first; how many it got.
static size_t read_upto(SdifScan *scan, unsigned char *dest, size_t n)
{
    size_t got = 0;
    if (scan->ahead_count > 0) {
        got = n < static_cast<size_t>(scan->ahead_count) ? n : static_cast<size_t>(scan->ahead_count);
        std::memcpy(dest, scan->ahead, got);
        scan->ahead_count -= static_cast<int>(got);
        std::memmove(scan->ahead, scan->ahead + got, static_cast<size_t>(scan->ahead_count));
    }
    if (got < n)
        got += stream_read(scan, dest + got, n - got);
    scan->offset += static_cast<int64_t>(got);
    return got;
}

// Reads exactly n bytes; false on a shortfall.
static bool read_exactly(SdifScan *scan, unsigned char *dest, size_t n)
{
    return read_upto(scan, dest, n) == n;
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
    size_t got = stream_read(scan, bytes, 4);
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
    size_t got = read_upto(scan, bytes, 24);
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
    scan->by_matrices = false;
    scan->disagreement.clear();
    *frame = next;
    return 1;
}

// What a shortfall inside the current frame is reported as: once its size
// has been set aside, the disagreement that made it so.
static std::string cut_text(const SdifScan *scan, const std::string &text)
{
    return scan->by_matrices ? scan->disagreement : text;
}

// From here on the frame is read by its matrices; why its size is not.
static void set_size_aside(SdifScan *scan, const std::string &why)
{
    scan->by_matrices = true;
    scan->disagreement = why;
}

static bool signature_character(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// True when the end of the file, or the header of a frame, follows: a
// signature of capitals and digits, a size that holds the frame header's
// fields, a time that is a number and a matrix count of a plausible size.
// The bytes looked at stay to be read as the next frame.
static bool frame_header_follows(SdifScan *scan)
{
    while (scan->ahead_count < 24) {
        size_t got = stream_read(scan, scan->ahead + scan->ahead_count, static_cast<size_t>(24 - scan->ahead_count));
        if (got == 0)
            break;
        scan->ahead_count += static_cast<int>(got);
    }
    if (scan->ahead_count == 0)
        return !std::ferror(scan->stream);
    if (scan->ahead_count < 24)
        return false;
    const unsigned char *h = scan->ahead;
    for (int i = 0; i < 4; i++)
        if (!signature_character(h[i]))
            return false;
    const int32_t size = static_cast<int32_t>(be32_at(h + 4));
    const double time = be_double_at(h + 8);
    const int32_t matrices = static_cast<int32_t>(be32_at(h + 20));
    return size >= 16 && time == time && matrices >= 0 && matrices <= 65536;
}

// The end of a matrix's data: the bytes after what was read, to its padding.
static int close_matrix(SdifScan *scan, int64_t consumed)
{
    if (!scan->matrix_open)
        return 0;
    scan->matrix_open = false;
    if (!skip_bytes(scan, scan->matrix.padded_bytes - consumed))
        return fail(scan, cut_text(scan, shortfall(scan) + " inside " + matrix_where(scan, &scan->matrix) + ": " +
                                             frame_where(scan) + " runs past the end of the file"));
    return 0;
}

// After the frame's last matrix: its size must agree, or be set aside with
// a frame header or the end of the file right after the matrices.
static int end_of_matrices(SdifScan *scan)
{
    if (!scan->by_matrices && scan->frame_left == 0)
        return 0;
    if (!scan->by_matrices) {
        const int64_t used = static_cast<int64_t>(scan->frame.size) - 16 - scan->frame_left;
        set_size_aside(scan, frame_where(scan) + ": its size, " + std::to_string(scan->frame.size) +
                                 " bytes, disagrees with its " + std::to_string(scan->frame.matrix_count) +
                                 " matrices, which end after " + std::to_string(used + 16) + " bytes");
    }
    if (!frame_header_follows(scan))
        return fail(scan, scan->disagreement);
    scan->by_matrices = false;
    scan->frame_left = 0;
    scan->frames_by_matrices++;
    return 0;
}

// cells x element in decimal: every element size is a power of 2 and cells
// is below 2^62, so a long double holds the product exactly.
static std::string bytes_text(int64_t cells, int element)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.0Lf", static_cast<long double>(cells) * element);
    return text;
}

// Matrices read by their own headers may claim any size; one beyond this
// cannot be in a file and is taken as the disagreement it is.
static const int64_t MOST_MATRIX_CELLS = INT64_C(1) << 58;

int scan_next_matrix(SdifScan *scan, SdifScanMatrix *matrix)
{
    if (close_matrix(scan, 0) != 0)
        return -1;
    if (scan->matrices_left == 0)
        return end_of_matrices(scan);
    SdifScanMatrix next = {};
    next.ordinal = scan->frame.matrix_count - scan->matrices_left + 1;
    next.offset = scan->offset;
    std::memset(next.signature, '?', 4);
    if (!scan->by_matrices && scan->frame_left < 16)
        set_size_aside(scan, frame_where(scan) + ": its size, " + std::to_string(scan->frame.size) +
                                 " bytes, leaves no room for the header of matrix " + std::to_string(next.ordinal));
    unsigned char bytes[16];
    bool whole = read_exactly(scan, bytes, 16);
    std::memcpy(next.signature, bytes, 4);
    if (!whole)
        return fail(scan, cut_text(scan, shortfall(scan) + " inside the header of matrix " +
                                             std::to_string(next.ordinal) + " of " + frame_where(scan)));
    next.data_type = static_cast<int32_t>(be32_at(bytes + 4));
    next.rows = static_cast<int32_t>(be32_at(bytes + 8));
    next.columns = static_cast<int32_t>(be32_at(bytes + 12));
    if (!scan->by_matrices)
        scan->frame_left -= 16;
    scan->matrices_left--;
    if (next.rows < 0 || next.columns < 0)
        return fail(scan,
                    cut_text(scan, matrix_where(scan, &next) + ": negative " + (next.rows < 0 ? "row" : "column") +
                                       " count"));
    const int64_t cells = static_cast<int64_t>(next.rows) * next.columns;   // below 2^62
    const int element = sdif_element_size(next.data_type);
    if (cells > 0 && element == 0) {
        char type[16];
        std::snprintf(type, sizeof type, "0x%04" PRIx32, static_cast<uint32_t>(next.data_type));
        return fail(scan, cut_text(scan, matrix_where(scan, &next) + ": data type " + type + " has no known element size"));
    }
    if (!scan->by_matrices && cells > scan->frame_left / (element > 0 ? element : 1))
        set_size_aside(scan, matrix_where(scan, &next) + ": its " + std::to_string(next.rows) + " rows of " +
                                 std::to_string(next.columns) + " columns of " + std::to_string(element) +
                                 "-byte values need " + bytes_text(cells, element) + " bytes; " +
                                 std::to_string(scan->frame_left) + " are left");
    if (scan->by_matrices && cells > MOST_MATRIX_CELLS)
        return fail(scan, scan->disagreement);
    next.data_bytes = cells * element;
    next.padded_bytes = (next.data_bytes + 7) / 8 * 8;
    if (!scan->by_matrices && next.padded_bytes > scan->frame_left)
        set_size_aside(scan, matrix_where(scan, &next) + ": its padding runs past the frame's size");
    if (!scan->by_matrices)
        scan->frame_left -= next.padded_bytes;
    scan->matrix = next;
    scan->matrix_open = true;
    *matrix = next;
    return 1;
}

bool sdif_numeric_type(int32_t data_type)
{
    switch (data_type) {
    case SDIF_FLOAT32:
    case SDIF_FLOAT64:
    case 0x0101:
    case 0x0102:
    case 0x0104:
    case 0x0108:
    case 0x0201:
    case 0x0202:
    case 0x0204:
    case 0x0208:
        return true;
    default:
        return false;
    }
}

// The big-endian value of a numeric data type at p, as a double.
static double numeric_at(int32_t data_type, const unsigned char *p)
{
    switch (data_type) {
    case SDIF_FLOAT32:
        return static_cast<double>(be_float_at(p));
    case SDIF_FLOAT64:
        return be_double_at(p);
    case 0x0101:
        return static_cast<double>(static_cast<int8_t>(p[0]));
    case 0x0102:
        return static_cast<double>(static_cast<int16_t>(be16_at(p)));
    case 0x0104:
        return static_cast<double>(static_cast<int32_t>(be32_at(p)));
    case 0x0108:
        return static_cast<double>(static_cast<int64_t>(be64_at(p)));
    case 0x0201:
        return static_cast<double>(p[0]);
    case 0x0202:
        return static_cast<double>(be16_at(p));
    case 0x0204:
        return static_cast<double>(be32_at(p));
    default:
        return static_cast<double>(be64_at(p));
    }
}

// The open matrix's data ends before its size.
static int data_cut_short(SdifScan *scan)
{
    scan->matrix_open = false;
    return fail(scan, cut_text(scan, shortfall(scan) + " inside " + matrix_where(scan, &scan->matrix) + ": " +
                                         frame_where(scan) + " runs past the end of the file"));
}

int scan_matrix_values(SdifScan *scan, int32_t keep, std::vector<double> *values)
{
    const SdifScanMatrix &m = scan->matrix;
    if (!scan->matrix_open || !sdif_numeric_type(m.data_type))
        return fail(scan, "values asked of a matrix that holds no numbers");
    const size_t width = static_cast<size_t>(sdif_element_size(m.data_type));
    if (m.columns == 0)
        return close_matrix(scan, 0);   // rows of nothing, however many

    // Element by element through a fixed buffer, whatever a row's width.
    unsigned char buffer[16384];
    int64_t left = m.data_bytes;
    int32_t column = 0;
    while (left > 0) {
        size_t want = left < static_cast<int64_t>(sizeof buffer) ? static_cast<size_t>(left) : sizeof buffer;
        if (!read_exactly(scan, buffer, want))
            return data_cut_short(scan);
        left -= static_cast<int64_t>(want);
        for (size_t at = 0; at < want; at += width) {
            if (column < keep)
                values->push_back(numeric_at(m.data_type, buffer + at));
            if (++column == m.columns) {
                for (int32_t c = m.columns; c < keep; c++)
                    values->push_back(0.0);
                column = 0;
            }
        }
    }
    return close_matrix(scan, m.data_bytes);
}

// Read a megabyte at a time: a matrix that claims more than the file holds
// takes only as much memory as there is to read.
static const int64_t MATRIX_BYTES_STEP = INT64_C(1) << 20;

int scan_matrix_bytes(SdifScan *scan, std::vector<unsigned char> *bytes)
{
    if (!scan->matrix_open)
        return fail(scan, "bytes asked of no open matrix");
    int64_t left = scan->matrix.data_bytes;
    while (left > 0) {
        const size_t want = static_cast<size_t>(left < MATRIX_BYTES_STEP ? left : MATRIX_BYTES_STEP);
        const size_t at = bytes->size();
        bytes->resize(at + want);
        const size_t got = read_upto(scan, bytes->data() + at, want);
        if (got != want) {
            bytes->resize(at + got);
            return data_cut_short(scan);
        }
        left -= static_cast<int64_t>(want);
    }
    return close_matrix(scan, scan->matrix.data_bytes);
}

int scan_matrix_bytes_over(SdifScan *scan, std::vector<unsigned char> *bytes)
{
    if (!scan->matrix_open)
        return fail(scan, "bytes asked of no open matrix");
    // Grown a step at a time as the bytes come, as scan_matrix_bytes does:
    // a matrix header's size claims nothing until the file holds the bytes.
    int64_t left = scan->matrix.data_bytes;
    size_t at = 0;
    while (left > 0) {
        const size_t want = static_cast<size_t>(left < MATRIX_BYTES_STEP ? left : MATRIX_BYTES_STEP);
        if (bytes->size() < at + want)
            bytes->resize(at + want);
        const size_t got = read_upto(scan, bytes->data() + at, want);
        if (got != want) {
            bytes->resize(at + got);
            return data_cut_short(scan);
        }
        at += want;
        left -= static_cast<int64_t>(want);
    }
    bytes->resize(at);
    return close_matrix(scan, scan->matrix.data_bytes);
}

int scan_matrix_bytes_at(SdifScan *scan, std::vector<unsigned char> *spare, const unsigned char **data)
{
    const int64_t n = scan->matrix.data_bytes;
    if (scan->matrix_open && scan->ahead_count == 0 && n > 0 && n <= static_cast<int64_t>(SCAN_BUFFER_BYTES)) {
        const size_t want = static_cast<size_t>(n);
        while (scan->buffer_end - scan->buffer_at < want)
            if (!fill_buffer(scan))
                break;
        if (scan->buffer_end - scan->buffer_at >= want) {
            *data = scan->buffer.data() + scan->buffer_at;
            scan->buffer_at += want;
            scan->offset += n;
            return close_matrix(scan, n);
        }
    }
    // Larger than the buffer, cut short, or after bytes read past a frame:
    // read as scan_matrix_bytes_over reads it.
    const int r = scan_matrix_bytes_over(scan, spare);
    *data = spare->data();
    return r;
}

// Track frames: 1TRC, 1HRM and RBEP frames whose matrix of the frame's own
// signature has at least four columns of float32 or float64. A frame of such
// a type without any matrix is an empty track frame, as analysis programs
// write for a moment of silence. Chord frames: 1MRK frames holding a 1BEG or
// 1END matrix of indices (numbers of any type, the first column) or a 1TRC
// matrix of at least four columns of float32 or float64; a 1MRK frame of
// other matrices is a marker, passed over.
#include "sdiftracks/track_input.h"

#include <cstring>

#include "byte_order/byte_order.h"

const char *track_kind_name(TrackKind kind)
{
    switch (kind) {
    case TRACK_1TRC:
        return "1TRC";
    case TRACK_1HRM:
        return "1HRM";
    case TRACK_RBEP:
        return "RBEP";
    case TRACK_1MRK:
        return "1MRK";
    default:
        return "none";
    }
}

static TrackKind kind_of(const char *signature)
{
    if (std::memcmp(signature, "1TRC", 4) == 0)
        return TRACK_1TRC;
    if (std::memcmp(signature, "1HRM", 4) == 0)
        return TRACK_1HRM;
    if (std::memcmp(signature, "RBEP", 4) == 0)
        return TRACK_RBEP;
    if (std::memcmp(signature, "1MRK", 4) == 0)
        return TRACK_1MRK;
    return TRACK_NONE;
}

bool header_frame(const char *signature)
{
    return std::memcmp(signature, "1NVT", 4) == 0 || std::memcmp(signature, "1TYP", 4) == 0 ||
        std::memcmp(signature, "1IDS", 4) == 0;
}

static bool holds_tracks(const SdifScanFrame *frame, const SdifScanMatrix *matrix)
{
    return std::memcmp(frame->signature, matrix->signature, 4) == 0 && matrix->columns >= 4 &&
        (matrix->data_type == SDIF_FLOAT32 || matrix->data_type == SDIF_FLOAT64);
}

int open_track_input(TrackInput *input, FILE *stream)
{
    return open_sdif_scan(&input->scan, stream);
}

static void count_frame(FileFigures *figures, const SdifScanFrame *frame)
{
    std::string type = signature_text(frame->signature);
    figures->frames++;
    figures->frames_by_type[type]++;
    StreamFigures &stream = figures->streams[frame->stream_id];
    stream.frames++;
    stream.frames_by_type[type]++;
    if (header_frame(frame->signature)) {
        figures->header_frames++;
        return;
    }
    if (!figures->any_time || frame->time < figures->first_time)
        figures->first_time = frame->time;
    if (!figures->any_time || frame->time > figures->last_time)
        figures->last_time = frame->time;
    figures->any_time = true;
}

static void count_matrix(FileFigures *figures, const SdifScanMatrix *matrix)
{
    MatrixFigures &m = figures->matrices[{signature_text(matrix->signature), matrix->data_type}];
    if (m.count == 0 || matrix->columns < m.least_columns)
        m.least_columns = matrix->columns;
    if (m.count == 0 || matrix->columns > m.most_columns)
        m.most_columns = matrix->columns;
    if (m.count == 0 || matrix->rows < m.least_rows)
        m.least_rows = matrix->rows;
    if (m.count == 0 || matrix->rows > m.most_rows)
        m.most_rows = matrix->rows;
    m.total_rows += matrix->rows;
    m.count++;
}

// The rows of a matrix of values of one type (float or double), decoded
// by get: each row's first four columns, and the time offset of column 5
// when offset_column.
template <typename Get>
static void decode_track_rows(const unsigned char *data, size_t value_bytes, size_t row_bytes, int32_t count,
                              double frame_time, bool offset_column, Get get, TrackRow *out)
{
    for (int32_t r = 0; r < count; r++, data += row_bytes, out++) {
        out->index = get(data);
        out->freq = get(data + value_bytes);
        out->amp = get(data + 2 * value_bytes);
        out->phase = get(data + 3 * value_bytes);
        out->time = frame_time + (offset_column ? get(data + 5 * value_bytes) : 0.0);
    }
}

// Puts the rows of a track matrix's data after the first *filled of rows:
// index, frequency, amplitude, phase, and for RBEP the time offset of the
// sixth column (0 when there is none). Rows beyond are written over, not
// cleared first: the caller cuts rows to *filled when all are in.
static void add_track_rows(const unsigned char *data, const SdifScanMatrix &matrix, double frame_time, bool rbep,
                           std::vector<TrackRow> *rows, size_t *filled)
{
    const bool float64 = matrix.data_type == SDIF_FLOAT64;
    const size_t value_bytes = float64 ? 8 : 4;
    const size_t row_bytes = static_cast<size_t>(matrix.columns) * value_bytes;
    const bool offset_column = rbep && matrix.columns >= 6;
    const size_t at = *filled;
    *filled += static_cast<size_t>(matrix.rows);
    if (rows->size() < *filled)
        rows->resize(*filled);
    TrackRow *out = rows->data() + at;
    if (float64)
        decode_track_rows(data, value_bytes, row_bytes, matrix.rows, frame_time, offset_column,
                          [](const unsigned char *p) { return be_double_at(p); }, out);
    else
        decode_track_rows(data, value_bytes, row_bytes, matrix.rows, frame_time, offset_column,
                          [](const unsigned char *p) { return static_cast<double>(be_float_at(p)); }, out);
}

void rows_of_data(const TrackInput *input, double frame_time, TrackKind kind, std::vector<TrackRow> *rows)
{
    size_t filled = 0;
    add_track_rows(input->data.data(), input->data_matrix, frame_time, kind == TRACK_RBEP, rows, &filled);
    rows->resize(filled);
}

// Reads the matrices of a track-type frame of the stream: the rows of those
// that hold tracks, the others counted. Gives 1 when the frame is a track
// frame, 0 when none of its matrices holds tracks, -1 on a fault.
static int read_track_matrices(TrackInput *input, const SdifScanFrame *frame, TrackKind kind,
                               std::vector<TrackRow> *rows)
{
    size_t filled = 0;   // rows put
    bool tracks = frame->matrix_count == 0;
    int taken = 0;   // matrices of tracks
    bool whole = false;
    std::vector<std::string> others;
    SdifScanMatrix matrix;
    int got;
    while ((got = scan_next_matrix(&input->scan, &matrix)) == 1) {
        if (input->figures != nullptr)
            count_matrix(input->figures, &matrix);
        if (!holds_tracks(frame, &matrix)) {
            others.push_back(signature_text(matrix.signature));
            continue;
        }
        tracks = true;
        whole = ++taken == 1 && matrix.data_type == SDIF_FLOAT32 && matrix.columns == 4;
        input->data_matrix = matrix;
        if (!input->rows_left_in_data && !whole) {
            // Decoded at once, where the scan read them: no one reads these
            // bytes again, as only rows of one float32 matrix are ever
            // taken as read.
            const unsigned char *data = nullptr;
            if (scan_matrix_bytes_at(&input->scan, &input->data, &data) != 0) {
                rows->resize(filled);
                return -1;
            }
            add_track_rows(data, matrix, frame->time, kind == TRACK_RBEP, rows, &filled);
            continue;
        }
        if (scan_matrix_bytes_over(&input->scan, &input->data) != 0) {
            rows->resize(filled);
            return -1;
        }
        if (!(whole && input->rows_left_in_data && frame->matrix_count == 1))
            add_track_rows(input->data.data(), matrix, frame->time, kind == TRACK_RBEP, rows, &filled);
    }
    rows->resize(filled);
    if (got != 0)
        return -1;
    for (const std::string &signature : others)
        input->passed.matrices[signature]++;
    input->rows_as_read = whole;
    return tracks ? 1 : 0;
}

// Reads the matrices of a 1MRK frame: the indices of its 1BEG and 1END
// matrices and the rows of its 1TRC matrices into the input's fields and
// rows, the others counted. Gives 1 when it is a chord frame, 0 when it is
// not, -1 on a fault.
static int read_chord_matrices(TrackInput *input, std::vector<TrackRow> *rows)
{
    rows->clear();
    input->rows_as_read = false;
    input->chord_begins.clear();
    input->chord_ends.clear();
    bool chord = false;
    std::vector<double> values;
    std::vector<std::string> others;
    SdifScanMatrix matrix;
    int got;
    while ((got = scan_next_matrix(&input->scan, &matrix)) == 1) {
        if (input->figures != nullptr)
            count_matrix(input->figures, &matrix);
        const bool begins = std::memcmp(matrix.signature, "1BEG", 4) == 0;
        const bool ends = std::memcmp(matrix.signature, "1END", 4) == 0;
        const bool tracks = std::memcmp(matrix.signature, "1TRC", 4) == 0 && matrix.columns >= 4 &&
            (matrix.data_type == SDIF_FLOAT32 || matrix.data_type == SDIF_FLOAT64);
        if (!tracks && !((begins || ends) && matrix.columns >= 1 && sdif_numeric_type(matrix.data_type))) {
            others.push_back(signature_text(matrix.signature));
            continue;
        }
        chord = true;
        values.clear();
        if (scan_matrix_values(&input->scan, tracks ? 4 : 1, &values) != 0)
            return -1;
        if (!tracks) {
            std::vector<double> &into = begins ? input->chord_begins : input->chord_ends;
            into.insert(into.end(), values.begin(), values.end());
            continue;
        }
        for (size_t at = 0; at + 4 <= values.size(); at += 4)
            rows->push_back({values[at], values[at + 1], values[at + 2], values[at + 3], 0.0});
    }
    if (got != 0)
        return -1;
    if (chord)
        for (const std::string &signature : others)
            input->passed.matrices[signature]++;
    return chord ? 1 : 0;
}

// The matrices of a frame passed over, counted when the figures are
// gathered; 0, or -1 when the file fails inside the frame.
static int count_passed_matrices(TrackInput *input)
{
    if (input->figures == nullptr)
        return 0;
    SdifScanMatrix matrix;
    int m;
    while ((m = scan_next_matrix(&input->scan, &matrix)) == 1)
        count_matrix(input->figures, &matrix);
    return m != 0 ? -1 : 0;
}

int next_track_frame(TrackInput *input, SdifScanFrame *frame, TrackKind *kind, std::vector<TrackRow> *rows)
{
    int got;
    while ((got = scan_next_frame(&input->scan, frame)) == 1) {
        if (input->figures != nullptr)
            count_frame(input->figures, frame);
        TrackKind k = kind_of(frame->signature);
        if (k == TRACK_1MRK && input->take_chords) {
            int chord = read_chord_matrices(input, rows);
            if (chord < 0)
                return -1;
            // A marker of the chords' stream after their first frame is a
            // frame of the sequence too, of no chord: its time is one.
            const bool marker_taken = chord == 0 && input->chord_stream_known &&
                frame->stream_id == input->chord_stream_id && input->track_frames[TRACK_1MRK] > 0;
            if (chord == 0 && !marker_taken) {
                input->passed.frames["1MRK"]++;
                continue;
            }
            if (input->chord_stream_known && frame->stream_id != input->chord_stream_id) {
                input->passed.other_stream_chords++;
                continue;
            }
            input->chord_stream_known = true;
            input->chord_stream_id = frame->stream_id;
            for (TrackRow &row : *rows)
                row.time = frame->time;
            input->track_frames[TRACK_1MRK]++;
            *kind = k;
            return 1;
        }
        if (k == TRACK_NONE || k == TRACK_1MRK) {
            input->passed.frames[signature_text(frame->signature)]++;
            if (count_passed_matrices(input) != 0)
                return -1;
            continue;
        }
        if (input->stream_known && frame->stream_id != input->stream_id) {
            input->passed.other_stream_frames++;
            if (count_passed_matrices(input) != 0)
                return -1;
            continue;
        }
        int tracks = read_track_matrices(input, frame, k, rows);
        if (tracks < 0)
            return -1;
        if (tracks == 0) {
            input->passed.unusable_track_frames++;
            continue;
        }
        if (!input->stream_known) {
            input->stream_known = true;
            input->stream_id = frame->stream_id;
        }
        input->track_frames[k]++;
        *kind = k;
        return 1;
    }
    return got;
}

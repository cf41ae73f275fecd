// Reader of whole SDIF files of any content, for the tools that bring other
// analysis programs' files to the converter: every frame type, every matrix,
// values of float32 and float64 delivered as doubles, matrices of other data
// types passed over by their size, the padding of each matrix to 8 bytes.
// Every frame and matrix is checked against the frame's size and the end of
// the file; a fault names the frame, the matrix and the byte where it stops.
// A frame whose size disagrees with its matrices (some writers count each
// float64 value as 4 bytes) is read by its matrices when they read whole by
// their own headers and a frame header, or the end of the file, follows
// right after them; such frames are counted.
#ifndef TRACKWELD_SDIF_SDIF_SCAN_H
#define TRACKWELD_SDIF_SDIF_SCAN_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// SDIF matrix data types the scan reads as numbers.
const int32_t SDIF_FLOAT32 = 0x0004;
const int32_t SDIF_FLOAT64 = 0x0008;

struct SdifScanFrame {
    char signature[4];
    int32_t size;   // bytes of the frame after its size field
    double time;    // seconds
    int32_t stream_id;
    int32_t matrix_count;
    int64_t ordinal;   // 1-based position in the file
    int64_t offset;    // byte offset of the frame's signature
};

struct SdifScanMatrix {
    char signature[4];
    int32_t data_type;
    int32_t rows;
    int32_t columns;
    int32_t ordinal;        // 1-based position in its frame
    int64_t offset;         // byte offset of the matrix's signature
    int64_t data_bytes;     // rows x columns x element size, before padding
    int64_t padded_bytes;   // data_bytes rounded up to a multiple of 8
};

struct SdifScan {
    FILE *stream = nullptr;
    int64_t offset = 0;        // bytes consumed from the stream
    int32_t header_size = 0;   // the file header's size field
    int32_t format_version = 0;
    int32_t types_version = 0;
    SdifScanFrame frame = {};     // the frame being read
    int64_t frame_left = 0;       // bytes of the frame not yet consumed
    int32_t matrices_left = 0;    // matrix headers of the frame not yet read
    bool matrix_open = false;     // a matrix header read, its data not yet
    SdifScanMatrix matrix = {};   // that matrix
    std::string fault;            // where and why the file stops, after -1
    // The current frame's size has been found to disagree with its matrices:
    // the rest of it is read by its matrices, and disagreement says why in
    // case they are not followed by a frame header or the end of the file.
    bool by_matrices = false;
    std::string disagreement;
    int64_t frames_by_matrices = 0;   // frames read so, their size set aside
    unsigned char ahead[24] = {};     // bytes read past the frame, not yet consumed
    int ahead_count = 0;
    // The scan's own reading of the stream, in large blocks: bytes from
    // buffer_at to buffer_end are read from the stream and not yet taken.
    std::vector<unsigned char> buffer;
    size_t buffer_at = 0, buffer_end = 0;
};

// Reads and checks the file header; 0 with the stream at the first frame,
// -1 with scan->fault set.
int open_sdif_scan(SdifScan *scan, FILE *stream);

// Moves to the next frame, first passing over whatever is left of the
// current one. 1 with frame filled, 0 at a clean end of the file, -1 with
// scan->fault set.
int scan_next_frame(SdifScan *scan, SdifScanFrame *frame);

// Reads the next matrix header of the current frame, first passing over the
// data of a matrix left unread. 1 with matrix filled, 0 when the frame has no
// more matrices (its size then agrees with them), -1 with scan->fault set.
int scan_next_matrix(SdifScan *scan, SdifScanMatrix *matrix);

// Element size in bytes of a data type (its low byte), 0 when that is not 1,
// 2, 4 or 8.
int sdif_element_size(int32_t data_type);

// True when a data type holds numbers the scan reads: float32, float64,
// and signed or unsigned integers of 1, 2, 4 or 8 bytes.
bool sdif_numeric_type(int32_t data_type);

// Reads the rows of the open matrix, which must be of a numeric type,
// keeping the first `keep` columns of each (missing columns read as 0) as
// doubles appended to values, keep per row (none for a matrix of no
// columns). 0, or -1 with scan->fault set.
int scan_matrix_values(SdifScan *scan, int32_t keep, std::vector<double> *values);

// Reads the data of the open matrix as it stands in the file (big-endian,
// without its padding), appended to bytes, and passes over the padding.
// 0, or -1 with scan->fault set.
int scan_matrix_bytes(SdifScan *scan, std::vector<unsigned char> *bytes);

// The same in place of what bytes held: the bytes it already holds are
// written over, not cleared first, so that reading matrices of one size
// after another into one vector fills no memory twice.
int scan_matrix_bytes_over(SdifScan *scan, std::vector<unsigned char> *bytes);

// The data of the open matrix as scan_matrix_bytes_over reads it, given in
// *data: where the data lies whole in the scan's own buffer, in place there
// (valid until the next call on the scan), and otherwise read into spare.
// 0, or -1 with scan->fault set.
int scan_matrix_bytes_at(SdifScan *scan, std::vector<unsigned char> *spare, const unsigned char **data);

// The matrix's signature, "1TRC" and the like, as a string.
std::string signature_text(const char *signature);

#endif

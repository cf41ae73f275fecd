// Reading the track frames of one stream from any SDIF file: which frames
// and matrices hold tracks, their rows as breakpoints, the chord frames of
// chord sequences, and the count of everything passed over on the way. Optionally gathers the whole file's
// frame and matrix figures for --info.
#ifndef TRACKWELD_SDIFTRACKS_TRACK_INPUT_H
#define TRACKWELD_SDIFTRACKS_TRACK_INPUT_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sdif/sdif_scan.h"

// TRACK_1MRK is a chord frame: a 1MRK frame holding a 1BEG, 1TRC or 1END
// matrix, as chord sequences are written, or a 1MRK frame of other matrices
// (a marker) in the chord frames' stream after the first of them, whose time
// is a time of the sequence.
enum TrackKind { TRACK_NONE = -1, TRACK_1TRC = 0, TRACK_1HRM = 1, TRACK_RBEP = 2, TRACK_1MRK = 3 };
const int TRACK_KINDS = 4;

// "1TRC", "1HRM", "RBEP", "1MRK".
const char *track_kind_name(TrackKind kind);

// One row of a track matrix: time is the frame's time plus, for RBEP, the
// breakpoint's time offset (its sixth column).
struct TrackRow {
    double index;
    double freq;
    double amp;
    double phase;
    double time;
};

// Figures of one matrix signature and data type over the whole file.
struct MatrixFigures {
    int64_t count = 0;
    int32_t least_columns = 0, most_columns = 0;
    int32_t least_rows = 0, most_rows = 0;
    int64_t total_rows = 0;
};

struct StreamFigures {
    int64_t frames = 0;
    std::map<std::string, int64_t> frames_by_type;
};

// The whole file, frame by frame, for --info.
struct FileFigures {
    int64_t frames = 0;
    int64_t header_frames = 0;   // 1NVT, 1TYP and 1IDS frames, which stand at no time
    std::map<std::string, int64_t> frames_by_type;
    std::map<int32_t, StreamFigures> streams;
    std::map<std::pair<std::string, int32_t>, MatrixFigures> matrices;   // by signature and data type
    bool any_time = false;
    double first_time = 0.0, last_time = 0.0;   // least and greatest time of the other frames
};

// True for the frames of a file's header: 1NVT, 1TYP and 1IDS.
bool header_frame(const char *signature);

// What reading passes over, and the track frames it takes.
struct PassedOver {
    std::map<std::string, int64_t> frames;     // frames of other types, by type
    std::map<std::string, int64_t> matrices;   // matrices of track frames that hold no tracks, by signature
    int64_t other_stream_frames = 0;           // track frames of streams not taken
    int64_t unusable_track_frames = 0;         // track-type frames whose matrices hold no tracks
    int64_t other_stream_chords = 0;           // chord frames of streams not taken
};

struct TrackInput {
    SdifScan scan;
    bool stream_known = false;   // set by --stream or by the first track frame
    int32_t stream_id = 0;
    PassedOver passed;
    int64_t track_frames[TRACK_KINDS] = {0, 0, 0, 0};
    FileFigures *figures = nullptr;   // gathered when not null
    // Chord frames are given when take_chords; the first stream that holds
    // one is theirs unless the stream is known.
    bool take_chords = true;
    bool chord_stream_known = false;
    int32_t chord_stream_id = 0;
    std::vector<double> chord_begins, chord_ends;   // the indices of the chord frame given last
    // The data of the track matrix read last, as it stands in the file, and
    // whether the track frame given last took its rows from that one matrix
    // alone, of float32 values in four columns: the rows exactly as the
    // output writes them when they need no cleaning.
    std::vector<unsigned char> data;
    SdifScanMatrix data_matrix = {};   // that matrix's header
    bool rows_as_read = false;
    // Set by the caller: a frame of that one matrix alone and no other
    // leaves rows empty, for the caller to write its data as it stands or
    // to take its rows with rows_of_data.
    bool rows_left_in_data = false;
};

// Starts reading a file at its file header; 0, or -1 with input->scan.fault.
int open_track_input(TrackInput *input, FILE *stream);

// Reads up to the next track frame of the stream and replaces rows with its
// rows (for a chord frame, the rows of its 1TRC matrix, and chord_begins and
// chord_ends its indices). 1 with frame and kind set, 0 at the end of the
// file, -1 with input->scan.fault set.
int next_track_frame(TrackInput *input, SdifScanFrame *frame, TrackKind *kind, std::vector<TrackRow> *rows);

// The rows of the track matrix read last (see rows_left_in_data).
void rows_of_data(const TrackInput *input, double frame_time, TrackKind kind, std::vector<TrackRow> *rows);

#endif

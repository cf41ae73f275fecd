// The tracks of an --html page too large to hold every peak: a pyramid of
// levels, each dividing the records shown into columns of a power of two
// records (the coarsest about PYRAMID_COLUMNS columns, each level twice as
// many as the one before). In a level, a track is drawn as the --svg
// picture draws it above its bound: one step per column, from its latest
// point in the column before to its latest point in this one, at the
// loudest amplitude of the links merged into it; links below -60 dB are
// left out. The finest levels that would take the page beyond its size go.
// Where the records shown begin the file, the pyramid also keeps seeds for
// reading the records themselves from the file, where the page is given
// it: every seed_every-th record's byte offset, the tracks numbered through
// it and its peaks' tracks, from which the page numbers the records after
// it as --csv does.
#ifndef TRACKWELD_MQDUMP_HTML_PYRAMID_H
#define TRACKWELD_MQDUMP_HTML_PYRAMID_H

#include <cstdint>
#include <vector>

#include "mqdump/html_bytes.h"
#include "mqdump/record_walk.h"
#include "mqdump/tracks.h"

constexpr long PYRAMID_COLUMNS = 1024;
constexpr size_t PYRAMID_BYTES_MAX = 11000000;   // binary bytes of all levels at most (as base64: 14.7 MB)
constexpr size_t SEED_BYTES_MAX = 500000;        // of those, the seeds' at most
constexpr long SEED_EVERY_MIN = 256;             // records from one seed to the next, at least

// A track's drawing in one level: its vertex (the latest point of the
// column before) and its latest point so far.
struct PyramidPen {
    bool started = false;
    long track = 0;
    long vertex_column = 0, column = 0;
    uint16_t vertex_freq = 0, freq = 0;
    int amp_code = -1;   // loudest since the vertex, -1 for none above -60 dB
};

// One level: per column the number of its steps; per step its two
// frequencies (uint16, in units of freq_scale), its track (int32), its
// amplitude code (uint8: 0 at -60 dB, 4 per dB) and whether it starts in
// its own column (uint8: 1 for a track seen in one column only).
struct PyramidLevel {
    long records_per_column = 1;
    std::vector<uint32_t> counts;
    PageBytes freq, track, info;
    std::vector<PyramidPen> pens, next_pens;
};

struct Pyramid {
    long first = 0, records = 0;   // the records shown
    double amp_ref = 1.0, freq_scale = 1.0;
    std::vector<PyramidLevel> levels;   // coarsest first
    std::vector<char> claimed;
    size_t bytes = 0;
    size_t bytes_max = PYRAMID_BYTES_MAX;   // less when an underlay shares the page
    int dropped = 0;            // finer levels left out for the page's size
    long finest_dropped = 0;    // records per column of the finest level left out, 0 for none
    bool clipped = false;       // even the coarsest level reached the size limit
    long clipped_at = -1;       // the record where it did
    // Per column of the coarsest level: its peaks and the links of its
    // records, for the page to name a range it could hold whole.
    std::vector<uint32_t> column_peaks, column_links;
    long seed_every = 0;        // 0: no seeds
    long offset = 0;            // the byte offset of the next record in the file
    std::vector<double> seed_offsets;
    PageBytes seed_counts;      // uint32 per seed: tracks numbered through its record, then its peaks
    PageBytes seed_tracks;      // int32 per peak of each seed record
};

// header_length is the file's header's; peaks the number of peaks shown.
void begin_pyramid(Pyramid *pyramid, long first, long records, double amp_ref, double highest_freq,
                   size_t bytes_max, long header_length, long peaks);

// Adds the walk's current record, whose peaks tracks has just numbered;
// next_shown says whether the next record is shown as well.
void add_pyramid_record(Pyramid *pyramid, const RecordWalk *walk, bool next_shown, const TrackNumbers *tracks);

// Draws the last steps of the tracks still going.
void end_pyramid(Pyramid *pyramid);

#endif

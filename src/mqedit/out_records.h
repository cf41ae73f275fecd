// The records being written: each is gathered from the input record it
// stands for (its kept peaks, in their order) and the zero-amplitude ends
// that cuts give it (births from the record after it, deaths from the one
// before), merged in by frequency once no more can come. Its links are
// numbered once the record after it is merged too, then it is written, and
// the header's figures are gathered from the records as written.
#ifndef TRACKWELD_MQEDIT_OUT_RECORDS_H
#define TRACKWELD_MQEDIT_OUT_RECORDS_H

#include <cstdint>
#include <cstdio>
#include <deque>
#include <vector>

#include "mqfile/frame_writer.h"

// A peak to write; target is where its link leads in the next record: a
// kept peak's index (0 up), an added peak's as -2 - index, or -1 for none.
struct OutPeak {
    float amp, freq, phase;
    int32_t target;
};

struct OutRecord {
    long k = 0;                        // input record it stands for (-1: one put before the first)
    std::vector<OutPeak> kept;         // the input's peaks kept, in their order: the first kept_count
    size_t kept_count = 0;
    std::vector<OutPeak> added;        // births and deaths
    std::vector<uint32_t> kept_at;     // final positions, once merged
    std::vector<uint32_t> added_at;
    bool merged = false;
    bool in_order = false;             // merged with nothing added: positions are the kept order
};

// What has been written, and the figures the header takes from it.
struct OutFigures {
    long records = 0;
    long peaks = 0;
    float maxamp = 0.0f;               // largest sum of one record's amplitudes
    float minfreq = 100000.0f;         // lowest frequency of any peak
    long too_full = -1;                // an input record whose output would exceed MQ_MAX_PEAKS
};

struct OutWriter {
    FILE *out = nullptr;               // null: figures only
    MqFrameOutput frame = {};
    std::vector<unsigned char> buffer;
    std::deque<OutRecord> open;        // at most three at a time
    OutRecord spare;                   // the last record written, its vectors used again
    std::vector<uint32_t> order;       // scratch for the merge
    std::vector<float> amps;           // scratch: one record's amplitudes in final order
    OutFigures figures;
};

void begin_out_writer(OutWriter *writer, FILE *out);

// The open record that stands for input record k, or null.
OutRecord *open_record(OutWriter *writer, long k);

// Opens the record for input record k after those open.
OutRecord *add_record(OutWriter *writer, long k);

// Opens a record before every open one, for input record k (there is none).
OutRecord *add_record_before(OutWriter *writer, long k);

// Merges the added peaks of record k's record into its order: nothing more
// comes to it.
void merge_record(OutWriter *writer, long k);

// Writes every open record whose successor is merged, and the last one when
// at_end; false when a record would hold more than MQ_MAX_PEAKS.
bool write_ready_records(OutWriter *writer, bool at_end);

#endif

// Reading an MQ file whole: the analysis header through the shared header
// reader, then the frame records until the file ends or stops making sense.
#ifndef TRACKWELD_MQDUMP_MQ_READER_H
#define TRACKWELD_MQDUMP_MQ_READER_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "mqfile/analysis_header.h"

constexpr long MQ_FRAMELEN_MAX = 7168;

struct MqPeak {
    float amp;
    float freq;
    float phase;
    int16_t link;   // 1-based position in the next record, 0 for none
};

using MqRecord = std::vector<MqPeak>;

// How reading the header went.
enum HeaderFault {
    HEADER_WHOLE,
    HEADER_STRING_CUT,        // the file ends before a string's NUL
    HEADER_STRING_TOO_LONG,   // no NUL within HEAD_STRING_MAX bytes
    HEADER_VALUES_CUT,        // the file ends inside the ten values
    HEADER_READ_ERROR         // the system refused to read
};

// How the frame records end.
enum RecordsEnding {
    RECORDS_END_CLEAN,        // the file ends right after a whole record
    RECORDS_END_IN_FRAMELEN,  // one byte where a framelen would start
    RECORDS_END_BAD_FRAMELEN, // a framelen outside 0..MQ_FRAMELEN_MAX
    RECORDS_END_IN_PEAKS,     // the file ends inside a record's peaks
    RECORDS_END_READ_ERROR
};

struct MqFile {
    AnalysisHeader header = {};
    HeaderFault header_fault = HEADER_WHOLE;
    int fault_string = 0;            // 1-based string that failed
    long header_length = 0;          // bytes
    std::vector<MqRecord> records;   // the records read whole
    RecordsEnding ending = RECORDS_END_CLEAN;
    long bad_framelen = 0;           // framelen of the record that could not be read
    size_t bytes_left = 0;           // bytes after that record's framelen
    int read_errno = 0;              // errno of a refused read
};

// Reads the stream from its start into file; 0 when the header reads whole
// (whatever happens to the records after it), -1 otherwise.
int read_mq_file(FILE *stream, MqFile *file);

void free_mq_file(MqFile *file);

// One line, without a newline, saying why the header cannot be read.
void print_header_fault(FILE *out, const MqFile *file);

// One line, without a newline, saying where and why the records stop; only
// when file->ending is not RECORDS_END_CLEAN.
void print_records_ending(FILE *out, const MqFile *file);

#endif

// Streaming reader of MQ files: the analysis header first, then one frame
// record at a time, so that a reader of any file holds only the records it
// keeps itself. When the records stop short, the reader says where and why.
#ifndef TRACKWELD_MQFILE_MQ_READER_H
#define TRACKWELD_MQFILE_MQ_READER_H

#include <cstdint>
#include <cstdio>
#include <vector>

#include "mqfile/analysis_header.h"
#include "mqfile/mq_format.h"

using MqRecord = std::vector<MqPeak>;

// How reading the header went.
enum HeaderFault {
    HEADER_WHOLE,
    HEADER_IS_SDIF,           // the file is an SDIF file
    HEADER_IS_SOUND,          // the file is a sound file (WAVE, AIFF, FLAC, Ogg)
    HEADER_STRING_CUT,        // the file ends before a string's NUL
    HEADER_STRING_TOO_LONG,   // no NUL within HEAD_STRING_MAX bytes
    HEADER_VALUES_CUT,        // the file ends inside the ten values
    HEADER_READ_ERROR         // the system refused to read
};

// Where the frame records stand.
enum RecordsEnding {
    RECORDS_GOING,            // more records may follow
    RECORDS_END_CLEAN,        // the file ended right after a whole record
    RECORDS_END_IN_FRAMELEN,  // one byte where a framelen would start
    RECORDS_END_BAD_FRAMELEN, // a framelen outside 0..MQ_MAX_PEAKS
    RECORDS_END_IN_PEAKS,     // the file ends inside a record's peaks
    RECORDS_END_READ_ERROR
};

struct MqReader {
    FILE *stream = nullptr;            // not owned
    AnalysisHeader header = {};
    HeaderFault header_fault = HEADER_WHOLE;
    int fault_string = 0;              // 1-based string that failed
    long header_length = 0;            // bytes
    long records_read = 0;             // whole records delivered so far
    RecordsEnding ending = RECORDS_GOING;
    long bad_framelen = 0;             // framelen of the record that could not be read
    size_t bytes_left = 0;             // bytes after that record's framelen
    int read_errno = 0;                // errno of a refused read
    std::vector<unsigned char> buffer; // one record's peak bytes
};

// Reads the header from the stream's start; 0 when it reads whole, -1 with
// reader->header_fault set otherwise.
int open_mq_reader(MqReader *reader, FILE *stream);

// Reads the next record into *record; 1 when one was read, 0 when there is
// none (reader->ending then says why: RECORDS_END_CLEAN or a fault).
int read_mq_record(MqReader *reader, MqRecord *record);

// Frees the header strings the reader holds.
void close_mq_reader(MqReader *reader);

// 1 when bytes, the first of a file, open an SDIF file header rather than an
// MQ header: the magic followed by a plausible header size.
int looks_like_sdif(const unsigned char *bytes, size_t count);

// 1 when bytes, the first of a file, open a sound file: RIFF or RF64 WAVE,
// AIFF or AIFF-C (FORM), FLAC (fLaC and its first metadata block) or Ogg
// (OggS and a first page); an MQ header's text strings do not begin so.
int looks_like_sound_file(const unsigned char *bytes, size_t count);

// One line, without a newline, saying why the header cannot be read: what
// the file is instead, or "not readable as an MQ file: header: ..." and why.
void print_header_fault(FILE *out, const MqReader *reader);

// One line, without a newline, saying where and why the records stop; only
// when reader->ending is a fault.
void print_records_ending(FILE *out, const MqReader *reader);

#endif

// Walking the records of an MQ file in order, holding the record being
// visited and the one after it: a link reaches only the next record, so
// these two are all that any form needs at a time.
#ifndef TRACKWELD_MQDUMP_RECORD_WALK_H
#define TRACKWELD_MQDUMP_RECORD_WALK_H

#include <cstdio>
#include <string>

#include "mqfile/mq_reader.h"

struct RecordWalk {
    MqReader reader;
    MqRecord current;        // record number k
    MqRecord next;           // record k + 1, when has_next
    bool has_next = false;
    long k = -1;             // -1 before the first record
};

// Reads the header from the stream's start and the first record; 0 when the
// header reads whole, -1 with walk->reader.header_fault set otherwise.
int open_walk(RecordWalk *walk, FILE *stream);

// Steps to the next record; false when there is none (walk->reader.ending
// then says why).
bool walk_record(RecordWalk *walk);

// 0-based position in the next record of the peak that peak i of the
// current record links to, or -1 when its link is 0 or leads outside the
// next record (or there is none).
inline long linked_position(const RecordWalk *walk, size_t i)
{
    long link = walk->current[i].link;
    if (link <= 0 || !walk->has_next || static_cast<size_t>(link) > walk->next.size())
        return -1;
    return link - 1;
}

void close_walk(RecordWalk *walk);

// How many whole records a file holds and how they end.
struct RecordCount {
    long records = 0;
    RecordsEnding ending = RECORDS_GOING;
    std::string ending_text;   // print_records_ending's line, for a fault
};

// Counts the records of the stream's MQ file, whose header is known to read,
// reading it through once. The stream is left anywhere.
RecordCount count_records(FILE *stream);

// The line print_records_ending writes, as a string.
std::string records_ending_text(const MqReader *reader);

#endif

// The record walk over the streaming MQ reader: one record read ahead.
#include "mqdump/record_walk.h"

#include <cstdlib>
#include <utility>

// Steps through the records with one read ahead, so that has_next is known while a record is
// visited. open_walk must come first and close_walk last; a file with a good header but no whole
// record still opens.
int open_walk(RecordWalk *walk, FILE *stream)
{
    if (open_mq_reader(&walk->reader, stream) != 0)
        return -1;
    walk->has_next = read_mq_record(&walk->reader, &walk->next) == 1;
    return 0;
}

bool walk_record(RecordWalk *walk)
{
    if (!walk->has_next)
        return false;
    // After the swap, next holds the old record until the read below refills it.
    std::swap(walk->current, walk->next);
    walk->k++;
    walk->has_next = read_mq_record(&walk->reader, &walk->next) == 1;
    return true;
}

void close_walk(RecordWalk *walk)
{
    close_mq_reader(&walk->reader);
}

RecordCount count_records(FILE *stream)
{
    MqReader reader;
    MqRecord record;
    RecordCount count;
    if (open_mq_reader(&reader, stream) == 0) {
        while (read_mq_record(&reader, &record) == 1)
            count.records++;
    }
    count.ending = reader.ending;
    count.ending_text = records_ending_text(&reader);
    close_mq_reader(&reader);
    return count;
}

std::string records_ending_text(const MqReader *reader)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *memory = open_memstream(&text, &size);
    if (memory == nullptr)
        return "the records stop short";
    print_records_ending(memory, reader);
    // Closing the stream brings text and size up to date, so it must come before they are used.
    std::fclose(memory);
    std::string result(text, size);
    std::free(text);
    return result;
}

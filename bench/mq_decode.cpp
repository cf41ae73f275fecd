// mq_decode: the floor of mqdump's summaries, for the benchmark: reads every
// record of an MQ file through the streaming reader, as mqdump does, and
// does nothing with them but count them into a small output file.
//
//     mq_decode in.mq out.txt
#include <cstdio>
#include <vector>

#include "mqfile/mq_reader.h"
#include "stream_buffer/stream_buffer.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mq_decode in.mq out.txt\n");
        return 2;
    }
    FILE *in = std::fopen(argv[1], "rb");
    FILE *out = std::fopen(argv[2], "wb");
    if (in == nullptr || out == nullptr) {
        std::perror("mq_decode");
        return 1;
    }
    std::vector<char> buffer;
    give_stream_buffer(in, &buffer);   // read as mqdump reads it
    MqReader reader;
    MqRecord record;
    long records = 0, peaks = 0;
    if (open_mq_reader(&reader, in) != 0)
        return 1;
    while (read_mq_record(&reader, &record) == 1) {
        records++;
        peaks += static_cast<long>(record.size());
    }
    std::fprintf(out, "%ld records, %ld peaks\n", records, peaks);
    close_mq_reader(&reader);
    std::fclose(in);
    return std::fclose(out) == 0 && reader.ending == RECORDS_END_CLEAN ? 0 : 1;
}

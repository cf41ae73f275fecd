// The frame writer: caps the record count, copies the peaks into the run's
// buffer big-endian while releasing their nodes, and writes them with one
// call.
#include "mqfile/frame_writer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "sdif/byte_order.h"

unsigned char *new_frame_buffer()
{
    return new (std::nothrow) unsigned char[MQ_MAX_PEAKS * MQ_PEAK_RECORD_SIZE];
}

void free_frame_buffer(unsigned char *buffer)
{
    delete[] buffer;
}

static void write_failed(FILE *stream)
{
    std::fputs("file write error\n", stream);
    std::fflush(stdout);
    std::exit(1);
}

static void put_be32(unsigned char *out, const float *value)
{
    uint32_t bits;
    std::memcpy(&bits, value, 4);
    out[0] = static_cast<unsigned char>(bits >> 24);
    out[1] = static_cast<unsigned char>(bits >> 16);
    out[2] = static_cast<unsigned char>(bits >> 8);
    out[3] = static_cast<unsigned char>(bits);
}

// Puts the peak's record into the buffer, turned big-endian on the way when
// the host's order is the other one.
static void put_record(const FrameWriter *writer, unsigned char *record, const Peak *peak)
{
    if (!writer->needs_swap) {
        std::memcpy(record, &peak->amp, 4);
        std::memcpy(record + 4, &peak->freq, 4);
        std::memcpy(record + 8, &peak->phase, 4);
        std::memcpy(record + 12, &peak->link, 2);
        return;
    }
    put_be32(record, &peak->amp);
    put_be32(record + 4, &peak->freq);
    put_be32(record + 8, &peak->phase);
    uint16_t link = static_cast<uint16_t>(peak->link);
    record[12] = static_cast<unsigned char>(link >> 8);
    record[13] = static_cast<unsigned char>(link);
}

// Writes the framelen of a frame of count peaks; returns the number of
// records the frame holds.
static size_t write_framelen(FrameWriter *writer, size_t count)
{
    size_t n = count;
    if (n > MQ_MAX_PEAKS) {
        std::printf("framelen reduced to %d\n", static_cast<int>(MQ_MAX_PEAKS));
        n = MQ_MAX_PEAKS;
    }

    int16_t framelen = static_cast<int16_t>(n);
    if (writer->needs_swap)
        swap16(&framelen);
    if (std::fwrite(&framelen, 2, 1, writer->out) != 1)
        write_failed(stdout);
    return n;
}

// Writes the n records gathered in the buffer.
static void write_records(FrameWriter *writer, size_t n)
{
    if (n > 0 && std::fwrite(writer->buffer, MQ_PEAK_RECORD_SIZE, n, writer->out) < n)
        write_failed(stderr);
}

void write_mq_frame(FrameWriter *writer, FrameList *list, size_t count)
{
    size_t n = write_framelen(writer, count);

    Peak *node = list;
    for (size_t i = 0; i < n; i++) {
        Peak *peak = node->next;
        free_node(node, writer->pool);
        node = peak;
        put_record(writer, writer->buffer + MQ_PEAK_RECORD_SIZE * i, peak);
    }
    while (node != nullptr) {
        Peak *next = node->next;
        free_node(node, writer->pool);
        node = next;
    }

    write_records(writer, n);
}

void write_mq_frame_in_order(FrameWriter *writer, FrameList *list, const std::vector<Peak *> &nodes)
{
    size_t n = write_framelen(writer, nodes.size());

    Peak *node = list;
    for (size_t i = 0; i < n; i++) {
        free_node(node, writer->pool);
        node = nodes[i];
        put_record(writer, writer->buffer + MQ_PEAK_RECORD_SIZE * i, node);
    }
    free_node(node, writer->pool);
    for (size_t i = n; i < nodes.size(); i++)
        free_node(nodes[i], writer->pool);

    write_records(writer, n);
}

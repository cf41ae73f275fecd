// The converter's write of one MQ frame record: the count capped, with its
// message, and a failed write ending the run with the converter's text.
#include "linking/frame_write.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "byte_order/byte_order.h"
#include "texts/converter_texts.h"

static void write_failed(FILE *stream)
{
    std::fputs(TEXT_FILE_WRITE_ERROR, stream);
    std::fflush(stdout);
    std::exit(1);
}

void write_mq_frame(const MqFrameOutput &output, size_t count)
{
    size_t n = count;
    if (n > MQ_MAX_PEAKS) {
        std::printf(TEXT_FRAMELEN_REDUCED, static_cast<int>(MQ_MAX_PEAKS));
        n = MQ_MAX_PEAKS;
    }
    int16_t framelen = static_cast<int16_t>(n);
    if (output.needs_swap)
        swap16(&framelen);
    if (std::fwrite(&framelen, 2, 1, output.out) != 1)
        write_failed(stdout);

    if (n > 0 && std::fwrite(output.buffer, MQ_PEAK_RECORD_SIZE, n, output.out) < n)
        write_failed(stderr);
}

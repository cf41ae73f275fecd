// Giving a stream its large buffer.
#include "stream_buffer/stream_buffer.h"

void give_stream_buffer(FILE *stream, std::vector<char> *buffer)
{
    buffer->resize(STREAM_BUFFER_BYTES);
    std::setvbuf(stream, buffer->data(), _IOFBF, buffer->size());
}

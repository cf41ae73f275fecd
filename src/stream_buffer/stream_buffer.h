// The stdio buffer the tools give the streams of their large files, so that
// they are read and written in a few large calls, not one of stdio's own few
// kilobytes after another.
#ifndef TRACKWELD_STREAM_BUFFER_STREAM_BUFFER_H
#define TRACKWELD_STREAM_BUFFER_STREAM_BUFFER_H

#include <cstddef>
#include <cstdio>
#include <vector>

constexpr size_t STREAM_BUFFER_BYTES = 1 << 20;

// Gives stream, before its first read or write, a buffer of
// STREAM_BUFFER_BYTES in *buffer, which must outlive it.
void give_stream_buffer(FILE *stream, std::vector<char> *buffer);

#endif

// Byte-order primitives shared by all file I/O: the host test, in-place
// swaps, and stream readers that deliver big-endian values in host order.
#ifndef TRACKWELD_SDIF_BYTE_ORDER_H
#define TRACKWELD_SDIF_BYTE_ORDER_H

#include <cstddef>
#include <cstdio>

// 1 when values must be byte-reversed between the big-endian files and
// memory (a little-endian host), else 0.
int host_needs_swap();

void swap16(void *p);
void swap32(void *p);

// Each reader returns how many whole items it read; a shortfall is the
// caller's failure to report.
size_t read_raw(void *dest, size_t n, FILE *stream);
size_t read_be32(void *dest, size_t n, FILE *stream);
size_t read_be64(void *dest, size_t n, FILE *stream);

#endif

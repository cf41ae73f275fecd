// The SDIF reader. It interprets nothing beyond what the converter needs: the
// file must hold the file header, then frames whose matrices follow their
// headers directly, each matrix header followed by its rows.
#include "sdif/sdif_reader.h"

#include "byte_order/byte_order.h"
#include "sdif/sdif_error.h"

FILE *open_sdif_input(const char *path, char *buffer, size_t size)
{
    FILE *stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        set_sdif_error(SDIF_SYSTEM_ERROR);
        return nullptr;
    }
    // setvbuf has to come before the first read on the stream, and check_file_header does that
    // read.
    if (buffer != nullptr)
        std::setvbuf(stream, buffer, _IOFBF, size);
    if (!check_file_header(stream)) {
        std::fclose(stream);
        return nullptr;
    }
    return stream;
}

int check_file_header(FILE *stream)
{
    char magic[4];
    int32_t header_size;
    int32_t spec_version;
    int32_t types_version;

    if (read_raw(magic, 4, stream) < 4 || !same_signature(magic, "SDIF")) {
        set_sdif_error(SDIF_BAD_HEADER);
        return 0;
    }
    // The size counts the bytes after itself, so the two version fields alone make 8, the least
    // accepted.
    if (read_be32(&header_size, 1, stream) != 1 || header_size % 8 != 0 || header_size < 8) {
        set_sdif_error(SDIF_BAD_HEADER);
        return 0;
    }
    if (read_be32(&spec_version, 1, stream) != 1 || read_be32(&types_version, 1, stream) != 1) {
        set_sdif_error(SDIF_BAD_HEADER);
        return 0;
    }
    if (spec_version < 3 || types_version < 1) {
        set_sdif_error(SDIF_OBSOLETE_VERSION);
        return 0;
    }
    // The versions are already read, so 8 bytes of the size are used up: a size of 24 skips 16
    // more, a size of 8 skips none.
    if (header_size > 8 && std::fseek(stream, static_cast<long>(header_size) - 8, SEEK_CUR) != 0) {
        set_sdif_error(SDIF_BAD_HEADER);
        return 0;
    }
    return 1;
}

int read_frame_header(SdifFrameHeader *header, FILE *stream)
{
    // Only here can the data end cleanly. One to three stray bytes before the end of the file also
    // give 0, while a shortfall in a later field gives -1 and leaves the header partly filled.
    if (read_raw(header->signature, 4, stream) < 4)
        return std::feof(stream) ? 0 : -1;
    if (read_be32(&header->size, 1, stream) != 1)
        return -1;
    if (read_be64(&header->time_tag, 1, stream) != 1)
        return -1;
    if (read_be32(&header->stream_id, 1, stream) != 1)
        return -1;
    if (read_be32(&header->matrix_count, 1, stream) != 1)
        return -1;
    return 1;
}

int read_matrix_header(SdifMatrixHeader *header, FILE *stream)
{
    if (read_raw(header->signature, 4, stream) < 4)
        return -1;
    if (read_be32(&header->data_type, 1, stream) != 1)
        return -1;
    if (read_be32(&header->rows, 1, stream) != 1)
        return -1;
    if (read_be32(&header->columns, 1, stream) != 1)
        return -1;
    return 1;
}

int32_t read_track_row_block(FILE *stream, unsigned char *block, int32_t count)
{
    // count must not be negative, since the cast would make it a huge size. The division drops a
    // partial row: 40 bytes give 2 rows, though the stream has moved past all 40.
    size_t bytes = read_raw(block, static_cast<size_t>(count) * TRACK_ROW_BYTES, stream);
    return static_cast<int32_t>(bytes / TRACK_ROW_BYTES);
}

int same_signature(const char *a, const char *b)
{
    // Signatures are four bytes with no terminator, so string functions would run past them.
    for (int i = 0; i < 4; i++)
        if (a[i] != b[i])
            return 0;
    return 1;
}

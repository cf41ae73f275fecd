// copy_file_range(2) first: it copies without the bytes passing through
// this process. Where it fails (for want of support: another file system,
// an old kernel, a file it cannot copy; or for a fault) or copies nothing,
// the rest goes through a buffer, which tells a short input, a failed read
// and a failed write apart.
#include "sdiftracks/input_copy.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

// The most asked of one call, and the buffer of the plain copy.
static const int64_t KERNEL_BLOCK = int64_t(1) << 30;
static const size_t PLAIN_BLOCK = size_t(1) << 20;

static bool write_all(int fd, const unsigned char *data, size_t n)
{
    while (n > 0) {
        const ssize_t put = write(fd, data, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            if (put == 0)
                errno = EIO;
            return false;
        }
        data += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

// Copies by the kernel from *offset on towards length, as far as it goes:
// a failure of any kind leaves the rest to the plain copy, which reports
// it as a read or a write fails.
static void copy_by_kernel(int in_fd, int out_fd, int64_t length, int64_t *offset)
{
#if defined(__linux__)
    while (*offset < length) {
        const int64_t want = length - *offset < KERNEL_BLOCK ? length - *offset : KERNEL_BLOCK;
        off_t from = static_cast<off_t>(*offset);
        const ssize_t copied = copy_file_range(in_fd, &from, out_fd, nullptr, static_cast<size_t>(want), 0);
        if (copied > 0)
            *offset += copied;
        else if (!(copied < 0 && errno == EINTR))
            return;
    }
#else
    (void)in_fd;
    (void)out_fd;
    (void)length;
    (void)offset;
#endif
}

InputCopyResult copy_input_bytes(int in_fd, int out_fd, int64_t length, bool by_kernel)
{
    int64_t offset = 0;
    if (by_kernel)
        copy_by_kernel(in_fd, out_fd, length, &offset);
    std::vector<unsigned char> buffer(PLAIN_BLOCK);
    while (offset < length) {
        const size_t want = length - offset < static_cast<int64_t>(buffer.size()) ? static_cast<size_t>(length - offset)
                                                                                  : buffer.size();
        const ssize_t got = pread(in_fd, buffer.data(), want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return INPUT_COPY_READ_FAILED;
        if (got == 0)
            return INPUT_COPY_SHORTER;
        if (!write_all(out_fd, buffer.data(), static_cast<size_t>(got)))
            return INPUT_COPY_WRITE_FAILED;
        offset += got;
    }
    unsigned char more;
    ssize_t got;
    while ((got = pread(in_fd, &more, 1, static_cast<off_t>(length))) < 0 && errno == EINTR) {
    }
    if (got < 0)
        return INPUT_COPY_READ_FAILED;
    return got > 0 ? INPUT_COPY_LONGER : INPUT_COPIED;
}

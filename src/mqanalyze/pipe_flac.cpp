// The pipe's reader for libsndfile's virtual I/O: reads come from the pipe
// in order; the first KEPT_BYTES are kept, so that a seek back among them is
// served from memory while no more has been read; a seek forward reads and
// drops the bytes between. The length of the stream is not known.
#include "mqanalyze/pipe_flac.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

constexpr long long KEPT_BYTES = 1 << 20;

// Up to count bytes from the pipe into out, the first ones kept; the count
// read (0 at the end).
long long take_from_pipe(PipeStream *s, unsigned char *out, long long count)
{
    if (s->ended || count <= 0)
        return 0;
    ssize_t got;
    do
        got = read(s->fd, out, static_cast<size_t>(std::min<long long>(count, 1 << 20)));
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
        s->ended = true;
        return 0;
    }
    if (s->taken < KEPT_BYTES)
        s->start.insert(s->start.end(), out, out + std::min<long long>(got, KEPT_BYTES - s->taken));
    s->taken += got;
    return got;
}

sf_count_t stream_length(void *)
{
    return -1;
}

sf_count_t stream_read(void *to, sf_count_t count, void *user)
{
    PipeStream *s = static_cast<PipeStream *>(user);
    unsigned char *out = static_cast<unsigned char *>(to);
    sf_count_t done = 0;
    while (done < count) {
        long long got;
        long long kept = static_cast<long long>(s->start.size());
        if (s->position < kept) {   // after a seek back among the kept bytes
            got = std::min<long long>(count - done, kept - s->position);
            std::memcpy(out + done, s->start.data() + s->position, static_cast<size_t>(got));
        } else {
            got = take_from_pipe(s, out + done, count - done);
            if (got == 0)
                break;
        }
        done += got;
        s->position += got;
    }
    return done;
}

sf_count_t stream_seek(sf_count_t offset, int whence, void *user)
{
    PipeStream *s = static_cast<PipeStream *>(user);
    long long target = whence == SEEK_SET ? offset : whence == SEEK_CUR ? s->position + offset : -1;
    if (target < 0 || (target < s->taken && s->taken > static_cast<long long>(s->start.size())))
        return -1;
    unsigned char skipped[65536];
    while (s->taken < target)
        if (take_from_pipe(s, skipped, std::min<long long>(target - s->taken, sizeof skipped)) == 0)
            return -1;
    s->position = target;
    return target;
}

sf_count_t stream_write(const void *, sf_count_t, void *)
{
    return 0;
}

sf_count_t stream_tell(void *user)
{
    return static_cast<PipeStream *>(user)->position;
}

} // namespace

bool pipe_holds_flac(int fd)
{
    // tee copies what waits in the pipe into a pipe of our own, leaving it
    // to be read.
    int copy[2];
    if (pipe2(copy, O_CLOEXEC) != 0)
        return false;
    bool flac = false;
    for (;;) {
        ssize_t seen = tee(fd, copy[1], 4, 0);
        if (seen < 0 && errno == EINTR)
            continue;
        if (seen <= 0)
            break;   // the end, or no pipe tee takes
        unsigned char head[4];
        ssize_t got = read(copy[0], head, static_cast<size_t>(seen));
        if (got != seen || std::memcmp(head, "fLaC", static_cast<size_t>(got)) != 0)
            break;
        if (got == 4) {
            flac = true;
            break;
        }
        // Fewer than four bytes wait: more may come while the pipe is open
        // at its other end.
        pollfd hangup = {fd, POLLIN, 0};
        if (poll(&hangup, 1, 0) < 0 || (hangup.revents & POLLHUP) != 0)
            break;
        timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
    }
    close(copy[0]);
    close(copy[1]);
    return flac;
}

SNDFILE *open_pipe_flac(PipeStream *stream, int fd, SF_INFO *info)
{
    *stream = PipeStream{};
    stream->fd = fd;
    SF_VIRTUAL_IO io = {stream_length, stream_seek, stream_read, stream_write, stream_tell};
    return sf_open_virtual(&io, SFM_READ, info, stream);
}

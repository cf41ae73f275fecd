// The float store: a temporary file beside OUT that has no name, or loses it
// at once, so that nothing is left behind whatever happens.
#include "mqsynth/float_store.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "output/path_parts.h"

int open_float_store(FloatStore *store, const char *beside, FILE *err)
{
    std::string dir = directory_of_path(beside);
    // A file with no name at all, where the file system allows it; else a
    // named one removed at once, with the signals that end a run held off
    // until then.
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd < 0) {
        std::string pattern = dir + "/.mqsynth-samples-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        sigset_t held, saved;
        sigemptyset(&held);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
            sigaddset(&held, s);
        sigprocmask(SIG_BLOCK, &held, &saved);
        fd = mkstemp(name.data());
        int failed = errno;
        if (fd >= 0)
            unlink(name.data());
        sigprocmask(SIG_SETMASK, &saved, nullptr);
        errno = failed;
    }
    if (fd < 0) {
        std::fprintf(err, "mqsynth: %s: cannot create a temporary file beside it: %s\n", beside, std::strerror(errno));
        return -1;
    }
    store->stream = fdopen(fd, "w+b");
    if (store->stream == nullptr) {
        std::fprintf(err, "mqsynth: %s: cannot create a temporary file beside it: %s\n", beside, std::strerror(errno));
        close(fd);
        return -1;
    }
    store->near = beside;
    store->peak = 0;
    return 0;
}

int store_floats(FloatStore *store, const float *samples, size_t count, FILE *err)
{
    float peak = store->peak;
    for (size_t i = 0; i < count; i++)
        peak = std::fmax(peak, std::fabs(samples[i]));
    store->peak = peak;
    if (std::fwrite(samples, sizeof(float), count, store->stream) != count) {
        std::fprintf(err, "mqsynth: %s: cannot write the temporary samples: %s\n", store->near.c_str(),
                     std::strerror(errno));
        return -1;
    }
    return 0;
}

int rewind_float_store(FloatStore *store, FILE *err)
{
    if (std::fflush(store->stream) != 0 || std::fseek(store->stream, 0, SEEK_SET) != 0) {
        std::fprintf(err, "mqsynth: %s: cannot write the temporary samples: %s\n", store->near.c_str(),
                     std::strerror(errno));
        return -1;
    }
    return 0;
}

long read_floats(FloatStore *store, float *samples, size_t capacity, FILE *err)
{
    size_t got = std::fread(samples, sizeof(float), capacity, store->stream);
    if (got < capacity && std::ferror(store->stream)) {
        std::fprintf(err, "mqsynth: %s: cannot read the temporary samples back: %s\n", store->near.c_str(),
                     std::strerror(errno));
        return -1;
    }
    return static_cast<long>(got);
}

void close_float_store(FloatStore *store)
{
    if (store->stream != nullptr)
        std::fclose(store->stream);
    store->stream = nullptr;
}

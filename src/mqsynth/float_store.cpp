// The float store: a temporary file created beside OUT and removed from the
// directory at once, so that nothing is left behind whatever happens.
#include "mqsynth/float_store.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "toolkit/path_parts.h"

int open_float_store(FloatStore *store, const char *beside, FILE *err)
{
    std::string pattern = directory_of_path(beside) + "/.mqsynth-samples-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        std::fprintf(err, "mqsynth: %s: cannot create a temporary file beside it: %s\n", beside, std::strerror(errno));
        return -1;
    }
    unlink(name.data());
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

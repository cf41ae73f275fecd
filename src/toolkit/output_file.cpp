// Creating an output under a temporary name beside its own, and renaming or
// removing it once the run knows whether it wrote the file whole.
#include "toolkit/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "toolkit/path_parts.h"

bool output_in_place(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// A new hidden file beside file->path, with the permissions of a new file.
static int create_temp_beside(OutputFile *file)
{
    std::string name = directory_of_path(file->path) + "/." + name_of_path(file->path) + ".tmp-XXXXXX";
    int fd = mkstemp(&name[0]);
    if (fd < 0)
        return -1;
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        int saved = errno;
        close(fd);
        unlink(name.c_str());
        errno = saved;
        return -1;
    }
    file->temp_path = name;
    file->fd = fd;
    return 0;
}

int open_output_file(OutputFile *file, const char *path)
{
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(path, error);
    file->path = error ? std::string(path) : resolved.string();
    file->temp_path.clear();
    file->fd = -1;
    struct stat st;
    if (stat(file->path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    if (output_in_place(file->path.c_str())) {
        file->fd = open(file->path.c_str(), O_WRONLY | O_TRUNC);
        return file->fd < 0 ? -1 : 0;
    }
    return create_temp_beside(file);
}

int commit_output_file(OutputFile *file)
{
    if (file->temp_path.empty())
        return 0;
    if (std::rename(file->temp_path.c_str(), file->path.c_str()) != 0) {
        int saved = errno;
        discard_output_file(file);
        errno = saved;
        return -1;
    }
    file->temp_path.clear();
    return 0;
}

void discard_output_file(OutputFile *file)
{
    if (!file->temp_path.empty())
        unlink(file->temp_path.c_str());
    file->temp_path.clear();
}

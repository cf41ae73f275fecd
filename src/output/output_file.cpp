// Creating an output under a temporary name beside its own, and renaming or
// removing it once the run knows whether it wrote the file whole.
#include "output/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "output/output_cleanup.h"
#include "output/path_parts.h"

bool output_in_place(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

const char TEMP_SUFFIX[] = ".tmp-XXXXXX";

// The temporary name: "." NAME ".tmp-XXXXXX", NAME shortened (never inside
// a UTF-8 character) where that would pass the longest name the directory
// takes, or the longest path, so that it fits wherever the output's fits.
static std::string temp_name_beside(const std::string &path)
{
    std::string dir = directory_of_path(path), name = name_of_path(path);
    long name_max = pathconf(dir.c_str(), _PC_NAME_MAX);
    if (name_max <= 0)
        name_max = NAME_MAX;
    size_t extra = 1 + sizeof TEMP_SUFFIX - 1;
    size_t room = static_cast<size_t>(name_max) > extra ? static_cast<size_t>(name_max) - extra : 0;
    size_t used = dir.size() + 1 + extra;
    if (used < PATH_MAX - 1 && PATH_MAX - 1 - used < room)
        room = PATH_MAX - 1 - used;
    if (name.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            cut--;
        name.resize(cut);
    }
    return dir + "/." + name + TEMP_SUFFIX;
}

// A new hidden file beside file->path with the permissions of the file it
// replaces (as cp keeps them: the permission bits, and the owner where the
// system allows), else those of a new file; recorded for removal on a
// signal before anything is written to it.
static int create_temp_beside(OutputFile *file)
{
    std::string name = temp_name_beside(file->path);
    struct stat old;
    bool replacing = stat(file->path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = replacing ? (old.st_mode & 0777) : (0666 & ~mask);
    sigset_t saved_mask;
    begin_output_guard(&saved_mask);
    int fd = mkstemp(&name[0]);
    int failed = fd < 0 ? errno : 0;
    if (fd >= 0 && remember_temp_file(name.c_str()) != 0)
        failed = ENOMEM;
    if (fd >= 0 && failed == 0) {
        if (replacing && (old.st_uid != geteuid() || old.st_gid != getegid()) &&
            fchown(fd, old.st_uid, old.st_gid) != 0) {
            // not allowed: the new file stays the writer's own
        }
        if (fchmod(fd, mode) != 0)
            failed = errno;
    }
    if (failed != 0 && fd >= 0) {
        close(fd);
        unlink(name.c_str());
        forget_temp_file(name.c_str());
    }
    end_output_guard(&saved_mask);
    if (failed != 0) {
        errno = failed;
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

int64_t output_room(const OutputFile *file)
{
    struct statvfs fs;
    if (file->temp_path.empty() || file->fd < 0 || fstatvfs(file->fd, &fs) != 0)
        return -1;
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

int refuse_output_beyond_room(OutputFile *file, double bytes, const char *tool, const char *name, FILE *err)
{
    int64_t room = output_room(file);
    if (room < 0 || bytes <= static_cast<double>(room))
        return 0;
    std::fprintf(err, "%s: %s: the output would take %.0f bytes, and its file system has %" PRId64 " free\n", tool, name,
                 bytes, room);
    close(file->fd);
    file->fd = -1;
    discard_output_file(file);
    return -1;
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
    forget_temp_file(file->temp_path.c_str());
    file->temp_path.clear();
    return 0;
}

void discard_output_file(OutputFile *file)
{
    if (!file->temp_path.empty()) {
        unlink(file->temp_path.c_str());
        forget_temp_file(file->temp_path.c_str());
    }
    file->temp_path.clear();
}

int open_checked_output(OutputFile *file, const char *path, double bytes, const char *tool, const char *kind,
                        FILE *err)
{
    if (open_output_file(file, path) != 0) {
        std::fprintf(err, "%s: %s: cannot create the %s: %s\n", tool, path, kind, std::strerror(errno));
        return -1;
    }
    file->tool = tool;
    file->name = path;
    file->kind = kind;
    return refuse_output_beyond_room(file, bytes, tool, path, err);
}

FILE *open_output_stream(OutputFile *file, const char *path, double bytes, const char *tool, const char *kind,
                         FILE *err)
{
    if (open_checked_output(file, path, bytes, tool, kind, err) != 0)
        return nullptr;
    FILE *stream = fdopen(file->fd, "wb");
    if (stream == nullptr) {
        int saved = errno;
        close(file->fd);
        file->fd = -1;
        discard_output_file(file);
        std::fprintf(err, "%s: %s: cannot create the %s: %s\n", tool, path, kind, std::strerror(saved));
        return nullptr;
    }
    file->fd = -1;
    return stream;
}

// The cause is the errno of the write that failed, taken before the close
// can change it, or of the close, which writes what the stream still
// holds; a failure with no errno is told without one.
int close_output_stream(OutputFile *file, FILE *stream, FILE *err)
{
    bool failed = std::ferror(stream) != 0;
    int cause = failed ? errno : 0;
    if (std::fclose(stream) != 0 && !failed) {
        failed = true;
        cause = errno;
    }
    if (!failed)
        return 0;
    if (cause != 0)
        std::fprintf(err, "%s: %s: write error: %s\n", file->tool, file->name, std::strerror(cause));
    else
        std::fprintf(err, "%s: %s: write error\n", file->tool, file->name);
    discard_output_file(file);
    return -1;
}

int commit_output(OutputFile *file, FILE *err)
{
    if (commit_output_file(file) == 0)
        return 0;
    std::fprintf(err, "%s: %s: cannot give the %s its name: %s\n", file->tool, file->name, file->kind,
                 std::strerror(errno));
    return -1;
}

int finish_output_stream(OutputFile *file, FILE *stream, FILE *err)
{
    if (close_output_stream(file, stream, err) != 0)
        return -1;
    return commit_output(file, err);
}

void abandon_output_stream(OutputFile *file, FILE *stream)
{
    if (stream != nullptr)
        std::fclose(stream);
    discard_output_file(file);
}

// A scoped temporary directory for one test: made fresh, removed with
// everything in it when the test leaves its scope.
#ifndef TRACKWELD_TESTS_TEMP_DIR_H
#define TRACKWELD_TESTS_TEMP_DIR_H

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fixture_builder.h"

// The names in dir, sorted.
inline std::vector<std::string> names_in_dir(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct TempDir {
    std::string path = make_temp_dir();

    TempDir() = default;
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    // The path of name inside the directory.
    std::string operator/(const std::string &name) const { return path + "/" + name; }
    // Writes bytes as name inside the directory; its path.
    std::string file(const std::string &name, const Bytes &bytes) const
    {
        std::string p = path + "/" + name;
        write_file(p, bytes);
        return p;
    }
    std::vector<std::string> names() const { return names_in_dir(path); }
};

#endif

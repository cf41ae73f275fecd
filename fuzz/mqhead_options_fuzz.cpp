// libFuzzer target over mqhead's command-line parser: the input, split at
// its NULs, is the argument list after the program name. A parse either
// succeeds with every field pointing into the arguments, or fails after
// saying why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mqhead/head_options.h"

static void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "mqhead's parser broke its contract: %s\n", what);
        std::abort();
    }
}

// True when text is null or points into one of the arguments.
static bool from_arguments(const char *text, const std::vector<char> &buffer)
{
    return text == nullptr || (text >= buffer.data() && text < buffer.data() + buffer.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const size_t most_arguments = 64;
    std::vector<char> buffer(data, data + size);
    buffer.push_back('\0');
    char program[] = "mqhead";
    std::vector<char *> argv = {program};
    for (size_t at = 0; at < size && argv.size() <= most_arguments; at += std::strlen(&buffer[at]) + 1)
        argv.push_back(&buffer[at]);
    argv.push_back(nullptr);
    int argc = static_cast<int>(argv.size()) - 1;

    char *said = nullptr;
    size_t said_length = 0;
    FILE *err = open_memstream(&said, &said_length);
    require(err != nullptr, "no memory stream for the messages");
    HeadOptions options;
    int result = parse_head_options(argc, argv.data(), &options, err);
    std::fclose(err);
    require(result == 0 || result == -1, "a result other than 0 or -1");
    if (result == 0) {
        require(options.help || options.version || options.out != nullptr, "no head file to write");
        require(from_arguments(options.from, buffer) && from_arguments(options.out, buffer),
                "a file name that is not an argument");
        for (const char *text : options.strings)
            require(from_arguments(text, buffer), "a string that is not part of an argument");
    } else {
        require(said_length > 0, "a failed parse that says nothing");
    }
    std::free(said);
    return 0;
}

// Running a tool's run function in-process over temporary streams.
#include "support/in_process.h"

#include <gtest/gtest.h>

// Calls a tool's run function with temporary streams for its output, then reads back as text the
// ones it made itself. stream_text takes the current position as the length, so a stream must
// stand at its end when passed in.
std::string stream_text(FILE *f)
{
    std::fflush(f);
    long end = std::ftell(f);
    std::rewind(f);
    std::string text(static_cast<size_t>(end > 0 ? end : 0), '\0');
    if (end > 0) {
        EXPECT_EQ(text.size(), std::fread(&text[0], 1, text.size(), f));
    }
    return text;
}

CliResult run_in_process(ToolRun *run, const std::string &name, std::vector<std::string> args, FILE *out)
{
    std::vector<char *> argv;
    std::string program = name;
    argv.push_back(&program[0]);
    for (std::string &a : args)
        argv.push_back(&a[0]);
    // argv ends in a null pointer, as main's does, and the count passed to run leaves it out.
    argv.push_back(nullptr);
    bool own_out = out == nullptr;
    if (own_out)
        out = std::tmpfile();
    FILE *err = std::tmpfile();
    CliResult r;
    r.status = run(static_cast<int>(argv.size() - 1), argv.data(), out, err);
    r.out = own_out ? stream_text(out) : "";
    r.err = stream_text(err);
    if (own_out)
        std::fclose(out);
    std::fclose(err);
    return r;
}

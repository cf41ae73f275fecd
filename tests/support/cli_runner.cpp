// Runs programs through the shell with quoted arguments.
#include "support/cli_runner.h"

#include <cstdlib>
#include <sys/wait.h>

#include "support/fixture_builder.h"

static std::string quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

static std::string text_of(const std::string &path)
{
    Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

CliResult run_program(const std::string &program, const std::vector<std::string> &args,
                      const std::vector<std::string> &env)
{
    std::string dir = make_temp_dir();
    std::string command = "env";
    for (const std::string &e : env)
        if (e[0] == '-')
            command += " -u " + quote(e.substr(1));
    for (const std::string &e : env)
        if (e[0] != '-')
            command += " " + quote(e);
    command += " " + quote(program);
    for (const std::string &a : args)
        command += " " + quote(a);
    command += " </dev/null >" + dir + "/out 2>" + dir + "/err";
    int raw = std::system(command.c_str());
    CliResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = text_of(dir + "/out");
    result.err = text_of(dir + "/err");
    std::system(("rm -rf " + dir).c_str());
    return result;
}

CliResult run_trackweld(const std::vector<std::string> &args, const std::vector<std::string> &env)
{
    std::vector<std::string> all;
    bool epoch_given = false;
    for (const std::string &e : env)
        if (e.rfind("SOURCE_DATE_EPOCH=", 0) == 0 || e == "-SOURCE_DATE_EPOCH")
            epoch_given = true;
    if (!epoch_given)
        all.push_back("SOURCE_DATE_EPOCH=0");
    all.insert(all.end(), env.begin(), env.end());
    return run_program(TRACKWELD_BIN, args, all);
}

// Runs programs directly with posix_spawn (no shell), so that several runs
// may go on at once from different threads.
#include "support/cli_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "support/fixture_builder.h"

extern char **environ;

static std::string text_of(const std::string &path)
{
    Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

static std::string name_of(const std::string &setting)
{
    return setting.substr(0, setting.find('='));
}

// The process environment with env applied in order: "NAME=VALUE" sets,
// "-NAME" removes.
static std::vector<std::string> environment_with(const std::vector<std::string> &env)
{
    std::vector<std::string> result;
    for (char **e = environ; *e != nullptr; e++)
        result.push_back(*e);
    for (const std::string &change : env) {
        std::string name = change[0] == '-' ? change.substr(1) : name_of(change);
        std::vector<std::string> kept;
        for (const std::string &setting : result)
            if (name_of(setting) != name)
                kept.push_back(setting);
        if (change[0] != '-')
            kept.push_back(change);
        result = kept;
    }
    return result;
}

static std::vector<char *> pointers_to(std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    for (std::string &s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

CliResult run_program(const std::string &program, const std::vector<std::string> &args,
                      const std::vector<std::string> &env)
{
    std::string dir = make_temp_dir();
    std::string out = dir + "/out", err = dir + "/err";
    std::vector<std::string> argv_strings = {program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = environment_with(env);
    std::vector<char *> argv = pointers_to(argv_strings), envp = pointers_to(env_strings);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid;
    int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);

    CliResult result;
    result.status = -1;
    if (spawned == 0) {
        int raw = 0;
        while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
        }
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    } else {
        result.err = std::string("cannot run ") + program + ": " + std::strerror(spawned);
    }
    result.out = text_of(out);
    result.err += text_of(err);
    std::filesystem::remove_all(dir);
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

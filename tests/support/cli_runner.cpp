// Runs programs directly with posix_spawn (no shell), reading their output
// through pipes, so that several runs may go on at once from different threads.
#include "support/cli_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Runs a program with both output streams tied to pipes and gathers what it writes and how it
// ends. The argument and environment strings are built first, then the program is spawned, both
// pipes are drained to their ends, and only after that is the exit status collected. A program
// that fills a pipe blocks until someone reads it, so waiting before draining could hang. Each
// call has its own pipes and its own edited copy of the environment.
extern char **environ;

static std::string name_of(const std::string &setting)
{
    // Without an '=', find gives npos and the whole string is the name.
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
        // The name is filtered out before its new setting is appended, so a name appears once at
        // most after a change and the later change wins: "A=1", "-A", "A=2" leaves A=2.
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
    // The pointers borrow the strings' storage, so the strings must outlive the spawn unchanged.
    // The closing null marks the end of the list.
    std::vector<char *> pointers;
    for (std::string &s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Reads both pipes to their ends, whichever the program writes first.
static void read_both(int out_fd, int err_fd, CliResult *result)
{
    struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string *texts[2] = {&result->out, &result->err};
    int open_count = 2;
    char buffer[4096];
    while (open_count > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; i++) {
            // A closed entry has fd -1, which poll skips. Any event leads to a read, since a
            // hang-up may arrive without POLLIN and the read of 0 bytes is what ends that pipe.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_count--;
            }
        }
    }
    // Descriptors are still open here only when poll failed.
    for (struct pollfd &f : fds)
        if (f.fd >= 0)
            close(f.fd);
}

CliResult run_program(const std::string &program, const std::vector<std::string> &args,
                      const std::vector<std::string> &env)
{
    std::vector<std::string> argv_strings = {program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = environment_with(env);
    std::vector<char *> argv = pointers_to(argv_strings), envp = pointers_to(env_strings);

    CliResult result;
    result.status = -1;
    // Close-on-exec, so that programs started meanwhile by other threads do
    // not hold these pipes open.
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0)
        return result;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies at 1 and 2 do not inherit close-on-exec, so they stay open in the program while
    // the original pipe ends close.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    pid_t pid;
    int spawned = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends before reading, or the pipes would never reach their
    // end. After a failed spawn this also lets read_both return at once.
    close(out_pipe[1]);
    close(err_pipe[1]);
    read_both(out_pipe[0], err_pipe[0], &result);
    // posix_spawnp returns the error number itself rather than setting errno.
    if (spawned != 0) {
        result.err = std::string("cannot run ") + program + ": " + std::strerror(spawned);
        return result;
    }
    int raw = 0;
    while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return result;
}

CliResult run_trackweld(const std::vector<std::string> &args, const std::vector<std::string> &env)
{
    std::vector<std::string> all;
    bool epoch_given = false;
    // The '=' in the prefix keeps longer names from counting. A removal counts as the caller's
    // choice too, so no default is added then.
    for (const std::string &e : env)
        if (e.rfind("SOURCE_DATE_EPOCH=", 0) == 0 || e == "-SOURCE_DATE_EPOCH")
            epoch_given = true;
    if (!epoch_given)
        all.push_back("SOURCE_DATE_EPOCH=0");
    all.insert(all.end(), env.begin(), env.end());
    return run_program(TRACKWELD_BIN, args, all);
}

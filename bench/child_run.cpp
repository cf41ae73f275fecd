// fork, exec and wait4 for the benchmarks' timed runs, and their shared figures.
#include "child_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Forks and execs a program, reaps it with wait4 and turns its resource usage into a ChildRun. The
// three best_* entry points differ only in what they hand to best_of, which loops over run_child
// and folds the figures together. run_child reports trouble through the fault field, whereas
// best_of, make_work_dir and parse_tool_bench_args print a message and exit. No state is kept
// between calls.
static double now_seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// args[0] is used as the path itself, since execv does not search PATH. At least two strings are
// needed, because the fault text reads args[1] too.
ChildRun run_child(const std::vector<std::string> &args, const std::string &stdout_path)
{
    ChildRun run;
    std::vector<char *> argv;
    // The pointers borrow from args, which outlives the exec; execv does not write through them.
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    double start = now_seconds();
    pid_t pid = fork();
    if (pid < 0) {
        run.fault = "fork failed";
        return run;
    }
    // The child leaves through _exit so that stdio buffers copied from the parent are not flushed
    // twice. Both 126 and 127 reach the parent as a nonzero status and become a fault.
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        // O_EXCL refuses an existing file, so a caller must remove an old output first, as best_of
        // does.
        int out = stdout_path.empty() ? null : open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (out < 0)
            _exit(126);
        dup2(out, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage;
    // wait4 returns the usage of this one child; getrusage with RUSAGE_CHILDREN would mix in the
    // earlier ones.
    if (wait4(pid, &status, 0, &usage) != pid) {
        run.fault = "wait failed";
        return run;
    }
    // The span includes the fork and the exec as well as the program's own run.
    run.seconds = now_seconds() - start;
    // A child killed by a signal fails WIFEXITED and counts as a fault too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.fault = "failed: " + args[0] + " " + args[1];
    run.cpu_seconds =
        usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
    run.max_rss_kb = usage.ru_maxrss;
    return run;
}

// output may be null only when to_stdout is false; a null output means that nothing is removed
// between runs.
static ChildRun best_of(const char *program, int repeat, const std::vector<std::string> &args,
                        const std::string *output, bool to_stdout)
{
    ChildRun best;
    for (int i = 0; i < std::max(repeat, 1); i++) {
        // ENOENT is accepted because the first run usually has no old file to remove.
        if (output != nullptr && unlink(output->c_str()) != 0 && errno != ENOENT) {
            std::fprintf(stderr, "%s: cannot remove %s: %s\n", program, output->c_str(), std::strerror(errno));
            std::exit(1);
        }
        ChildRun run = run_child(args, to_stdout ? *output : std::string());
        if (!run.fault.empty()) {
            std::fprintf(stderr, "%s: %s\n", program, run.fault.c_str());
            std::exit(1);
        }
        // The first run seeds the result; the zeros of a default ChildRun would win every minimum.
        if (i == 0) {
            best = run;
            continue;
        }
        // Each figure is taken on its own, so they may come from different runs: 2.0 s with 1.5 s
        // CPU and 1.8 s with 1.6 s CPU give 1.8 and 1.5.
        best.seconds = std::min(best.seconds, run.seconds);
        best.cpu_seconds = std::min(best.cpu_seconds, run.cpu_seconds);
        best.max_rss_kb = std::max(best.max_rss_kb, run.max_rss_kb);
    }
    return best;
}

ChildRun best_run(const char *program, int repeat, const std::vector<std::string> &args)
{
    return best_of(program, repeat, args, nullptr, false);
}

ChildRun best_fresh_run(const char *program, int repeat, const std::vector<std::string> &args,
                        const std::string &output)
{
    return best_of(program, repeat, args, &output, false);
}

ChildRun best_fresh_stdout_run(const char *program, int repeat, const std::vector<std::string> &args,
                               const std::string &output)
{
    return best_of(program, repeat, args, &output, true);
}

double median_seconds(std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    size_t n = seconds.size();
    if (n == 0)
        return 0;
    // For 1, 2, 3, 10 the middle pair is at indexes 1 and 2, giving 2.5.
    return n % 2 == 1 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
}

bool same_output_bytes(const std::string &a, const std::string &b)
{
    FILE *fa = std::fopen(a.c_str(), "rb"), *fb = std::fopen(b.c_str(), "rb");
    bool same = fa != nullptr && fb != nullptr;
    std::vector<char> ba(1 << 20), bb(1 << 20);
    while (same) {
        size_t na = std::fread(ba.data(), 1, ba.size(), fa), nb = std::fread(bb.data(), 1, bb.size(), fb);
        // The counts are compared first, so memcmp never looks past what either read delivered.
        same = na == nb && std::memcmp(ba.data(), bb.data(), na) == 0;
        if (na == 0)
            break;
    }
    if (fa != nullptr)
        std::fclose(fa);
    if (fb != nullptr)
        std::fclose(fb);
    return same;
}

const char *target_verdict(bool ok)
{
    return ok ? "ok" : "MISSED";
}

std::string make_work_dir(const char *program, const char *prefix)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X's in place, hence a writable, terminated copy.
    std::vector<char> dir(pattern.begin(), pattern.end());
    dir.push_back('\0');
    if (mkdtemp(dir.data()) == nullptr) {
        std::fprintf(stderr, "%s: cannot make a work directory\n", program);
        std::exit(1);
    }
    return dir.data();
}

void parse_tool_bench_args(int argc, char **argv, const char *program, const char *usage, const char *build_option,
                           const char *default_build, int *repeat, int *frames, std::vector<std::string> *builds)
{
    for (int i = 1; i < argc; i++) {
        // atoi gives 0 for text that is no number, which the clamp raises to 1. An option without
        // a value falls through to the usage message.
        if (i + 1 < argc && std::strcmp(argv[i], "--repeat") == 0) {
            *repeat = std::max(1, std::atoi(argv[++i]));
        } else if (i + 1 < argc && std::strcmp(argv[i], "--frames") == 0) {
            *frames = std::max(10, std::atoi(argv[++i]));
        } else if (i + 1 < argc && std::strcmp(argv[i], build_option) == 0) {
            builds->push_back(argv[++i]);
        } else {
            std::fprintf(stderr, "%s: %s\n", program, usage);
            std::exit(1);
        }
    }
    if (builds->empty())
        builds->push_back(default_build);
}

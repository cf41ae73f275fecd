// Running a program as the benchmarks do: its output discarded or written
// to a new file, its wall clock and CPU time and its peak resident memory
// measured; and what the benchmarks share besides: their figures, their
// work directory and the command line of a benchmark of one tool.
#ifndef TRACKWELD_BENCH_CHILD_RUN_H
#define TRACKWELD_BENCH_CHILD_RUN_H

#include <string>
#include <vector>

struct ChildRun {
    double seconds = 0;       // wall clock
    double cpu_seconds = 0;   // user and system time of the child
    long max_rss_kb = 0;
    std::string fault;   // empty when the program ran and exited with 0
};

// Runs args[0] (a path) with args, standard output and error to /dev/null,
// or standard output to a new file named stdout_path when one is given.
ChildRun run_child(const std::vector<std::string> &args, const std::string &stdout_path = "");

// The best of repeat runs of args (1: a single run): the least wall clock
// and CPU time, the largest peak memory. On a fault it says "PROGRAM:
// FAULT" on standard error and exits with status 1.
ChildRun best_run(const char *program, int repeat, const std::vector<std::string> &args);

// As best_run, but every run writes a new output file: output, the file
// the program writes, is removed before each run, outside its timing, so
// that no run pays for truncating the last run's file.
ChildRun best_fresh_run(const char *program, int repeat, const std::vector<std::string> &args,
                        const std::string &output);

// As best_fresh_run, for a program that writes its output to standard
// output: it goes to the new file output.
ChildRun best_fresh_stdout_run(const char *program, int repeat, const std::vector<std::string> &args,
                               const std::string &output);

// The median of the times of the rounds.
double median_seconds(std::vector<double> seconds);

// Whether two files hold the same bytes (false when either cannot be read).
bool same_output_bytes(const std::string &a, const std::string &b);

// "ok" or "MISSED", for a figure against its target.
const char *target_verdict(bool ok);

// A new directory for a benchmark's files, $TMPDIR/PREFIX-XXXXXX (/tmp
// without TMPDIR); when it cannot be made, says "PROGRAM: cannot make a
// work directory" on standard error and exits with status 1.
std::string make_work_dir(const char *program, const char *prefix);

// The command line of a benchmark of one tool's builds: --repeat N (1 or
// more), --frames N (10 or more) and --TOOL PATH for each build to time,
// build_option naming it; *repeat and *frames hold the defaults, and
// default_build is timed when no build is named. Any other word: "PROGRAM:
// USAGE" on standard error and exit with status 1.
void parse_tool_bench_args(int argc, char **argv, const char *program, const char *usage, const char *build_option,
                           const char *default_build, int *repeat, int *frames, std::vector<std::string> *builds);

#endif

// Running a program as the benchmarks do: its output discarded or written
// to a new file, its wall clock and CPU time and its peak resident memory
// measured; and the figures the benchmarks share.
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

#endif

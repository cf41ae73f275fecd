// Runs a built program as a user would and captures what it shows: standard
// output, standard error and the exit status.
#ifndef TRACKWELD_TESTS_CLI_RUNNER_H
#define TRACKWELD_TESTS_CLI_RUNNER_H

#include <string>
#include <vector>

struct CliResult {
    int status;        // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs program (found on PATH unless it holds a '/') with args, standard
// input from /dev/null. env holds NAME=VALUE settings added for this run, or
// "-NAME" to remove one. Several runs may go on at once from different threads.
CliResult run_program(const std::string &program, const std::vector<std::string> &args,
                      const std::vector<std::string> &env = {});

// The trackweld binary under test, with SOURCE_DATE_EPOCH=0 unless env
// says otherwise.
CliResult run_trackweld(const std::vector<std::string> &args, const std::vector<std::string> &env = {});

#endif

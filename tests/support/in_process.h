// Runs a tool's run_* function (int run_TOOL(argc, argv, out, err)) inside
// the test program, with its standard output and standard error captured:
// for sweeps too many to run as processes.
#ifndef TRACKWELD_TESTS_IN_PROCESS_H
#define TRACKWELD_TESTS_IN_PROCESS_H

#include <cstdio>
#include <string>
#include <vector>

#include "support/cli_runner.h"

typedef int ToolRun(int argc, char **argv, FILE *out, FILE *err);

// Calls run with argv {name, args...}; out, when given, takes the output
// instead of the capture (CliResult::out is then empty).
CliResult run_in_process(ToolRun *run, const std::string &name, std::vector<std::string> args, FILE *out = nullptr);

// Everything written to f so far, f left at its start.
std::string stream_text(FILE *f);

#endif

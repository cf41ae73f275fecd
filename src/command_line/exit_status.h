// The exit statuses of the tools beside the converter: every run ends with
// one of these three.
#ifndef TRACKWELD_COMMAND_LINE_EXIT_STATUS_H
#define TRACKWELD_COMMAND_LINE_EXIT_STATUS_H

constexpr int TOOL_OK = 0;         // done: the output written, or the report given
constexpr int TOOL_PROBLEMS = 1;   // mqdump --check: the file was read and has a problem
constexpr int TOOL_FAILED = 2;     // a usage error, an input that cannot be read, or no output written

#endif

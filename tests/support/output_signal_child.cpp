// A program for the tests of the output policy under signals: it
// opens OUT as every tool does, writes to it, then ends as its mode says,
// in a process of its own whose handlers nothing before it installed.
//     output_signal_child raise SIG OUT     raises SIG
//     output_signal_child own SIG OUT       raises SIG after installing a
//                                           handler of its own (exit 42)
//     output_signal_child segv ZERO OUT     writes through address ZERO
//     output_signal_child fpe ZERO OUT      divides an integer by ZERO
//     output_signal_child abort 0 OUT       calls std::abort
// The address and the divisor come from the command line, so that the
// compiler cannot see the fault coming. Exit 1 when OUT cannot be opened,
// 2 when the process outlives its end.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "output/output_file.h"

static void exit_42(int) { _exit(42); }

int main(int argc, char **argv)
{
    if (argc != 4)
        return 1;
    const char *mode = argv[1];
    long number = std::strtol(argv[2], nullptr, 10);
    if (std::strcmp(mode, "own") == 0)
        signal(static_cast<int>(number), exit_42);
    OutputFile file;
    if (open_output_file(&file, argv[3]) != 0 || write(file.fd, "new", 3) != 3)
        return 1;
    if (std::strcmp(mode, "raise") == 0 || std::strcmp(mode, "own") == 0) {
        raise(static_cast<int>(number));
    } else if (std::strcmp(mode, "segv") == 0) {
        *reinterpret_cast<volatile int *>(number) = 1;
    } else if (std::strcmp(mode, "fpe") == 0) {
        volatile long dividend = 1000, quotient = dividend / number;
        (void)quotient;
    } else if (std::strcmp(mode, "abort") == 0) {
        std::abort();
    }
    return 2;
}

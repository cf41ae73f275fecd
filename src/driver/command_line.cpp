// Command-line parsing. Flags come before the file names; only the letter
// after the '-' counts, and arguments after the three names are ignored.
#include "driver/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/standard_output.h"
#include "version.h"
#include "texts/converter_texts.h"

void print_usage()
{
    std::printf("\nusage: [-s] trackweld infile.sdif headfile.head outfile.mq\n"
                "        -s   : apply 16bit rescaling amplitude factor (32767)");
}

// "trackweld --help": the usage text, then what the three files and -s are.
static void print_help()
{
    std::printf("usage: [-s] trackweld infile.sdif headfile.head outfile.mq\n"
                "        -s   : apply 16bit rescaling amplitude factor (32767)\n"
                "\n"
                "Converts the sinusoidal tracks of an SDIF file into a linked MQ data file\n"
                "for HARMOVA.\n"
                "\n"
                "  infile.sdif    SDIF file of 1TRC frames (index, frequency, amplitude, phase)\n"
                "  headfile.head  analysis header to start from: ten strings, ten values\n"
                "                 (an MQ file, or a head file written by mqhead)\n"
                "  outfile.mq     the MQ file to write; string 10 of its header receives\n"
                "                 the run's start time\n"
                "  -s             multiply every amplitude by 8192\n"
                "\n"
                "Progress, warnings and the run summary go to standard output, errors to\n"
                "standard error. Exit status: 0 after a completed conversion, 1 after any\n"
                "error. See trackweld(1) and mq(5).\n");
}

// Status 0 only when what was printed reached standard output.
[[noreturn]] static void exit_after_printing()
{
    std::exit(standard_output_reached(stdout) ? 0 : 1);
}

static void insufficient_arguments()
{
    std::fprintf(stderr, TEXT_INSUFFICIENT_ARGUMENTS);
    print_usage();
    std::exit(1);
}

void parse_command_line(int argc, char **argv, RunState *run)
{
    // --help and --version count only as the sole argument; anywhere else
    // they are flags like any other.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        print_help();
        exit_after_printing();
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("trackweld %s\n", TRACKWELD_VERSION);
        exit_after_printing();
    }
    if (argc < 4)
        insufficient_arguments();
    std::printf(TEXT_BANNER);

    int first = 1;
    while (first < argc && argv[first][0] == '-') {
        if (argv[first][1] != 's') {
            std::printf(TEXT_UNRECOGNIZED_FLAG, argv[first]);
            print_usage();
            std::exit(1);
        }
        run->rescale = 1;
        first++;
    }
    if (argc - (first - 1) < 4)
        insufficient_arguments();
    run->sdif_name = argv[first];
    run->head_name = argv[first + 1];
    run->out_name = argv[first + 2];
}

// Command-line parsing. Flags come before the file names; only the letter
// after the '-' counts, and arguments after the three names are ignored.
#include "driver/command_line.h"

#include <cstdio>
#include <cstdlib>

void print_usage()
{
    std::printf("\nusage: [-s] trackweld infile.sdif headfile.head outfile.mq\n"
                "        -s   : apply 16bit rescaling amplitude factor (32767)");
}

static void insufficient_arguments()
{
    std::fprintf(stderr, "\nTRACKWELD: insufficient arguments");
    print_usage();
    std::exit(1);
}

void parse_command_line(int argc, char **argv, RunState *run)
{
    if (argc < 4)
        insufficient_arguments();
    std::printf("\nTRACKWELD: convert sdif 1TRC data to HARMOVA MQ data file\n");

    int first = 1;
    while (first < argc && argv[first][0] == '-') {
        if (argv[first][1] != 's') {
            std::printf("\nunrecognized flag option %s", argv[first]);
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

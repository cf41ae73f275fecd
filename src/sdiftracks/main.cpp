// sdiftracks: brings the SDIF track files of analysis programs to the layout
// trackweld reads.
#include <cstdio>

#include "sdiftracks/run.h"

int main(int argc, char **argv)
{
    return run_sdiftracks(argc, argv, stdout, stderr);
}

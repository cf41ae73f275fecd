// mqdump: shows, checks and exports what an MQ file written by trackweld holds.
#include <cstdio>

#include "mqdump/mqdump.h"

int main(int argc, char **argv)
{
    return run_mqdump(argc, argv, stdout, stderr);
}

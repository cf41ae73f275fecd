// mqanalyze: analyses a sound into sinusoidal tracks, written as SDIF.
#include <cstdio>

#include "mqanalyze/run.h"

int main(int argc, char **argv)
{
    return run_mqanalyze(argc, argv, stdout, stderr);
}

// mqsynth: renders an MQ file as sound by additive synthesis.
#include <cstdio>

#include "mqsynth/mqsynth.h"

int main(int argc, char **argv)
{
    return run_mqsynth(argc, argv, stdout, stderr);
}

// mqhead: writes the head file that trackweld starts a conversion from.
#include <cstdio>

#include "mqhead/mqhead.h"

int main(int argc, char **argv)
{
    return run_mqhead(argc, argv, stdout, stderr);
}

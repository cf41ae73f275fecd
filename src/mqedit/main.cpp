// mqedit: selects, cleans and transforms the tracks of an MQ file.
#include <cstdio>

#include "mqedit/mqedit.h"

int main(int argc, char **argv)
{
    return run_mqedit(argc, argv, stdout, stderr);
}

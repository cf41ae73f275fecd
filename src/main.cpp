// trackweld: converts SDIF 1TRC sinusoidal tracks into a linked MQ data file.
#include "driver/trackweld.h"

int main(int argc, char **argv)
{
    return run_trackweld(argc, argv);
}

// The converter's run sequence, from the command line to the completed MQ
// file.
#ifndef TRACKWELD_DRIVER_TRACKWELD_H
#define TRACKWELD_DRIVER_TRACKWELD_H

// Runs one conversion; returns the exit status 0. Fatal errors end the
// process with status 1.
int run_trackweld(int argc, char **argv);

#endif

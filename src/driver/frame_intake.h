// Frame intake: one SDIF frame becomes the linker's current frame, under the
// run's acceptance rules, while the run statistics are gathered.
#ifndef TRACKWELD_DRIVER_FRAME_INTAKE_H
#define TRACKWELD_DRIVER_FRAME_INTAKE_H

#include "driver/run_state.h"

enum IntakeResult { FRAME_ACCEPTED, FRAME_SKIPPED };

// Takes the frame whose header is in run->frame_header. Fatal input errors
// end the process with status 1.
IntakeResult intake_frame(RunState *run);

#endif

// The linking algorithms exactly as first written, every search from the
// list's head and the phase wrapped one step of 2 pi at a time: the
// reference that the differential tests hold the converter's linking to.
#ifndef TRACKWELD_TESTS_LITERAL_LINKING_H
#define TRACKWELD_TESTS_LITERAL_LINKING_H

#include "linking/peak.h"
#include "mqfile/frame_writer.h"

void literal_match_peaks(FrameList *previous, FrameList *current, double dt);
void literal_add_deaths(FrameList *previous, FrameList *current, double dt);
void literal_add_births(FrameList *previous, FrameList *current, double dt);
void literal_wrap_phase(float *phase);

// One frame step and the closing of the tracks at the end of input, built on
// the literal algorithms and the converter's own numbering and writer.
int literal_link_frame(FrameList *previous, FrameList *current, double dt, FrameWriter *writer);
int literal_finish_tracks(FrameList *last, double dt, FrameWriter *writer);

#endif

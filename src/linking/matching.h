// Peak matching: pairs the previous frame's nodes with the current frame's by
// closeness of frequency, through their fmatch and bmatch fields.
#ifndef TRACKWELD_LINKING_MATCHING_H
#define TRACKWELD_LINKING_MATCHING_H

#include "linking/link_index.h"
#include "linking/peak.h"

// The match window factor: p and q are candidates when their distance is at
// most 2 x 21.182 x p's frequency x dt.
constexpr double MATCH_WINDOW_FACTOR = 21.182;

void match_peaks(FrameList *previous, FrameList *current, double dt);

// The same on the lists of index, just indexed.
void match_indexed(LinkIndex *index, double dt);

#endif

// Peak matching: pairs the previous frame's nodes with the current frame's by
// closeness of frequency, by the rules of shared_rules.h (W1, S1, M1 to M8,
// R1). The plain matching (matching_plain.cpp) walks the node lists as the
// rules read, through their fmatch and bmatch fields; the fast one
// (matching.cpp) gives the same pairs by position on the step's index.
#ifndef TRACKWELD_LINKING_MATCHING_H
#define TRACKWELD_LINKING_MATCHING_H

#include "linking/link_index.h"
#include "linking/peak.h"
#include "linking/shared_rules.h"

// The plain matching of the two lists.
void match_peaks(FrameList *previous, FrameList *current, double dt);

// The fast matching of the lists of index, just indexed: the pairs are left
// in index->match (partners and prev_match).
void match_peaks_fast(LinkIndex *index, double dt);

#endif

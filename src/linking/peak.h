// Peak nodes and frame lists, the plain linking's form of a frame: one heap
// node per peak, each frame's nodes behind a zero head node, consecutive
// heads chained through their matches.
#ifndef TRACKWELD_LINKING_PEAK_H
#define TRACKWELD_LINKING_PEAK_H

#include <cstdint>

struct Peak {
    // The first four fields are the peak's MQ record.
    float amp;
    float freq;
    float phase;
    int16_t link;      // 1-based position of fmatch in the next list; 0 = none
    Peak *prev;        // lower neighbour; the head for the first peak; null for a head
    Peak *next;        // higher neighbour; null for the last node
    Peak *bmatch;      // node of the preceding frame this one continues
    Peak *fmatch;      // node of the following frame that continues this one
};

// A frame's list is known by its head node. A head's bmatch is the head of
// the frame before it and its fmatch the head of the frame after it.
using FrameList = Peak;

// A zero node from the heap; null when it cannot be allocated.
Peak *new_node();

void free_node(Peak *node);

// A new empty list chained after previous (null for frame 0); null when the
// head cannot be allocated.
FrameList *new_frame_list(FrameList *previous);

// Appends a peak after last, the list's last node; returns the new node, or
// null when it cannot be allocated.
Peak *append_peak(Peak *last, float amp, float freq, float phase);

// A zero-amplitude node, unlinked, with the given frequency and phase; null
// when it cannot be allocated.
Peak *new_zero_peak(float freq, float phase);

void insert_before(Peak *node, Peak *before);
void insert_after(Peak *node, Peak *after);

// Frees a list that will never be written, head included, and unhooks it
// from the head before it. Lists after it must already be gone.
void free_frame_list(FrameList *list);

#endif

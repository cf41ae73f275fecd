// Peak nodes and frame lists, the plain linking's form of a frame: one heap
// node per peak, each frame's nodes behind a zero head node, consecutive
// heads chained through their matches.
#ifndef TRACKWELD_LINKING_PEAK_H
#define TRACKWELD_LINKING_PEAK_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct Peak {
    // The first four fields are the peak's MQ record.
    float amp;
    float freq;
    float phase;
    int16_t link;      // 1-based position of fmatch in the next list; 0 = none
    uint8_t pooled;    // 1 for a node of a NodePool, which takes it back
    Peak *prev;        // lower neighbour; the head for the first peak; null for a head
    Peak *next;        // higher neighbour; null for the last node
    Peak *bmatch;      // node of the preceding frame this one continues
    Peak *fmatch;      // node of the following frame that continues this one
};

// A frame's list is known by its head node. A head's bmatch is the head of
// the frame before it and its fmatch the head of the frame after it.
using FrameList = Peak;

// The nodes of one run, carved from blocks of NODE_BLOCK and handed back
// when the writer frees them, so that a node costs no call to the heap. Each
// node is still one peak's own; only its memory is reused. The blocks live
// as long as the pool.
constexpr size_t NODE_BLOCK = 4096;

struct NodePool {
    std::vector<std::unique_ptr<Peak[]>> blocks;
    size_t used = 0;               // nodes of the last block handed out
    Peak *free_nodes = nullptr;    // nodes handed back, chained through next
};

// A zero node from the heap, or from a new block of pool when pool is given
// and has no node handed back; null when it cannot be allocated.
Peak *new_node_from_memory(NodePool *pool);

// A zero node, from pool when one is given, else from the heap; null when it
// cannot be allocated. A node handed back is taken here, the rest there.
inline Peak *new_node(NodePool *pool)
{
    if (pool == nullptr || pool->free_nodes == nullptr)
        return new_node_from_memory(pool);
    Peak *node = pool->free_nodes;
    pool->free_nodes = node->next;
    *node = Peak();
    node->pooled = 1;
    return node;
}

// Frees a node, giving it back to pool when it came from one.
void free_node(Peak *node, NodePool *pool);

// A new empty list chained after previous (null for frame 0); null when the
// head cannot be allocated.
FrameList *new_frame_list(FrameList *previous, NodePool *pool = nullptr);

// Appends a peak after last, the list's last node; returns the new node, or
// null when it cannot be allocated.
Peak *append_peak(Peak *last, float amp, float freq, float phase, NodePool *pool = nullptr);

// A zero-amplitude node, unlinked, with the given frequency and phase; null
// when it cannot be allocated.
Peak *new_zero_peak(float freq, float phase, NodePool *pool = nullptr);

void insert_before(Peak *node, Peak *before);
void insert_after(Peak *node, Peak *after);

// Frees a list that will never be written, head included, and unhooks it
// from the head before it. Lists after it must already be gone.
void free_frame_list(FrameList *list, NodePool *pool = nullptr);

#endif

// Allocation and splicing of peak nodes.
#include "linking/peak.h"

#include <cassert>
#include <new>

Peak *new_node(NodePool *pool)
{
    if (pool == nullptr)
        return new (std::nothrow) Peak();
    Peak *node = pool->free_nodes;
    if (node != nullptr) {
        pool->free_nodes = node->next;
    } else {
        if (pool->blocks.empty() || pool->used == NODE_BLOCK) {
            Peak *block = new (std::nothrow) Peak[NODE_BLOCK];
            if (block == nullptr)
                return nullptr;
            pool->blocks.emplace_back(block);
            pool->used = 0;
        }
        node = &pool->blocks.back()[pool->used++];
    }
    *node = Peak();
    node->pooled = 1;
    return node;
}

void free_node(Peak *node, NodePool *pool)
{
    if (node->pooled == 0) {
        delete node;
        return;
    }
    assert(pool != nullptr);
    node->next = pool->free_nodes;
    pool->free_nodes = node;
}

FrameList *new_frame_list(FrameList *previous, NodePool *pool)
{
    FrameList *head = new_node(pool);
    if (head == nullptr)
        return nullptr;
    head->bmatch = previous;
    if (previous != nullptr)
        previous->fmatch = head;
    return head;
}

Peak *append_peak(Peak *last, float amp, float freq, float phase, NodePool *pool)
{
    Peak *node = new_node(pool);
    if (node == nullptr)
        return nullptr;
    node->amp = amp;
    node->freq = freq;
    node->phase = phase;
    node->prev = last;
    last->next = node;
    return node;
}

Peak *new_zero_peak(float freq, float phase, NodePool *pool)
{
    Peak *node = new_node(pool);
    if (node == nullptr)
        return nullptr;
    node->freq = freq;
    node->phase = phase;
    return node;
}

void insert_before(Peak *node, Peak *before)
{
    node->prev = before->prev;
    node->next = before;
    before->prev->next = node;
    before->prev = node;
}

void insert_after(Peak *node, Peak *after)
{
    node->prev = after;
    node->next = after->next;
    if (after->next != nullptr)
        after->next->prev = node;
    after->next = node;
}

void free_frame_list(FrameList *list, NodePool *pool)
{
    if (list->bmatch != nullptr && list->bmatch->fmatch == list)
        list->bmatch->fmatch = nullptr;
    Peak *node = list;
    while (node != nullptr) {
        Peak *next = node->next;
        free_node(node, pool);
        node = next;
    }
}

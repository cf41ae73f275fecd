// Allocation and splicing of peak nodes.
#include "linking/peak.h"

#include <new>

Peak *new_node()
{
    // The empty parentheses zero every field, numbers to 0 and pointers to null, so callers set
    // only the fields that differ.
    return new (std::nothrow) Peak();
}

void free_node(Peak *node)
{
    delete node;
}

FrameList *new_frame_list(FrameList *previous)
{
    FrameList *head = new_node();
    if (head == nullptr)
        return nullptr;
    head->bmatch = previous;
    if (previous != nullptr)
        previous->fmatch = head;
    return head;
}

Peak *append_peak(Peak *last, float amp, float freq, float phase)
{
    Peak *node = new_node();
    if (node == nullptr)
        return nullptr;
    node->amp = amp;
    node->freq = freq;
    node->phase = phase;
    node->prev = last;
    last->next = node;
    return node;
}

Peak *new_zero_peak(float freq, float phase)
{
    Peak *node = new_node();
    if (node == nullptr)
        return nullptr;
    node->freq = freq;
    node->phase = phase;
    return node;
}

// before must have a predecessor, so it cannot be a head.
void insert_before(Peak *node, Peak *before)
{
    node->prev = before->prev;
    node->next = before;
    // The old predecessor is reached through before->prev, so this must run before that field is
    // overwritten.
    before->prev->next = node;
    before->prev = node;
}

void insert_after(Peak *node, Peak *after)
{
    node->prev = after;
    node->next = after->next;
    // When after is the last node there is no successor to point back.
    if (after->next != nullptr)
        after->next->prev = node;
    after->next = node;
}

void free_frame_list(FrameList *list)
{
    // The earlier head is cleared only if it still points to this list, so a link to another list
    // survives.
    if (list->bmatch != nullptr && list->bmatch->fmatch == list)
        list->bmatch->fmatch = nullptr;
    Peak *node = list;
    while (node != nullptr) {
        // next is read first because node's memory is gone after the call.
        Peak *next = node->next;
        free_node(node);
        node = next;
    }
}

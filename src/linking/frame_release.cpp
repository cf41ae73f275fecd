// Link numbering, link checks and frame release.
#include "linking/frame_release.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "linking/births_deaths.h"
#include "linking/matching.h"
#include "linking/shared_rules.h"
#include "texts/converter_texts.h"

// The positions of the previous list's nodes follow from the index and the
// places of its births.
static void number_links_fast(const LinkIndex *index)
{
    const size_t count = index->lists.prev_nodes.size();
    long position = index->lists.births_after[0];
    for (size_t k = 0; k < count; k++) {
        // Each node is asked for ahead, and its match once the node is near.
        prefetch_ahead(index->lists.prev_nodes.data(), count, k);
        size_t near = k + PREFETCH_DISTANCE / 2;
        if (count >= PREFETCH_FROM && near < count && index->lists.prev_nodes[near]->bmatch != nullptr)
            prefetch_node(index->lists.prev_nodes[near]->bmatch);
        position++;
        Peak *node = index->lists.prev_nodes[k];
        if (node->bmatch != nullptr)
            node->bmatch->link = link_at(position);   // N1
        position += index->lists.births_after[k + 1];
    }
}

static void put_node(const MqFrameOutput &output, size_t i, const Peak *node)
{
    put_mq_peak(output, i, {node->amp, node->freq, node->phase, node->link});
}

// Writes list as one MQ frame record of its count nodes after the head, and
// frees every node of it, head included. Records beyond what a frame holds
// are not put; the writer cuts the count.
static void write_frame_list(FrameWriter *writer, FrameList *list, size_t count)
{
    MqFrameOutput output = {writer->out, writer->buffer, writer->needs_swap};
    size_t n = count < MQ_MAX_PEAKS ? count : MQ_MAX_PEAKS;
    Peak *node = list;
    for (size_t i = 0; i < n; i++) {
        Peak *next = node->next;
        free_node(node, writer->pool);
        node = next;
        put_node(output, i, node);
    }
    while (node != nullptr) {
        Peak *next = node->next;
        free_node(node, writer->pool);
        node = next;
    }
    write_mq_frame(output, count);
}

// Checks (K1, K2), writes and frees a list whose nodes after the head are
// given in list order, in one pass over them. A node's report reads its
// neighbours, so each node is freed once the node after it is checked.
static void check_and_write_in_order(FrameWriter *writer, FrameList *list, const std::vector<Peak *> &nodes)
{
    MqFrameOutput output = {writer->out, writer->buffer, writer->needs_swap};
    Peak *const *given = nodes.data();
    const size_t count = nodes.size();
    const size_t n = count < MQ_MAX_PEAKS ? count : MQ_MAX_PEAKS;
    int16_t linka = list->link;
    Peak *checked = list;   // the last node checked, or the head
    for (size_t i = 0; i < count; i++) {
        prefetch_ahead(given, count, i);
        linka = check_node_link(given[i], linka);
        if (i < n)
            put_node(output, i, given[i]);
        free_node(checked, writer->pool);
        checked = given[i];
    }
    free_node(checked, writer->pool);
    write_mq_frame(output, count);
}

// Checks and writes the list before list, whose links are numbered. When
// order is given it holds that list's nodes in list order.
static void write_numbered_frame_before(FrameList *list, FrameWriter *writer,
                                        const std::vector<Peak *> *order = nullptr)
{
    FrameList *done = list->bmatch;
    list->bmatch = nullptr;
    if (order != nullptr) {
        check_and_write_in_order(writer, done, *order);
    } else {
        write_frame_list(writer, done, check_links(done));
    }
}

#ifndef NDEBUG
// Whether nodes are the nodes of list in list order, followed node by node.
static bool order_is_the_list(const FrameList *list, const std::vector<Peak *> &nodes)
{
    const Peak *node = list->next;
    for (const Peak *kept : nodes) {
        if (node != kept)
            return false;
        node = node->next;
    }
    return node == nullptr;
}
#endif

// Whether list is the one whose order was kept as known and nodes, untouched
// since: the same head, first and last node. Nothing changes the lists
// between two steps of a run, but the pool hands freed addresses out again,
// so the builds with checks follow the list itself to confirm it.
static bool known_order(const FrameList *list, const FrameList *known, const std::vector<Peak *> &nodes)
{
    if (list != known)
        return false;
    bool known_ends = nodes.empty() ? list->next == nullptr
                                    : list->next == nodes.front() && nodes.front()->prev == list &&
                                          nodes.back()->next == nullptr;
    assert(!known_ends || order_is_the_list(list, nodes));
    return known_ends;
}

// The fast step: the lists indexed once, the passes run on the index, and
// the orders of both lists kept for the next step.
static int link_frame_fast(Linker *linker, FrameList *previous, FrameList *current, double dt,
                           FrameWriter *writer, const std::vector<Peak *> *current_nodes)
{
    LinkIndex *index = &linker->index;
    StepOrders *last = &linker->last_step;
    bool previous_known = known_order(previous, last->current, last->current_nodes.nodes);
    index_lists(index, previous, current, previous_known ? &last->current_nodes : nullptr, current_nodes);
    match_peaks_fast(index, dt);
    add_deaths_fast(index, dt, &linker->pool);
    add_births_fast(index, dt, &linker->pool);
    int written = 0;
    if (previous->bmatch != nullptr) {
        number_links_fast(index);
        bool known = known_order(previous->bmatch, last->previous, last->previous_nodes);
        write_numbered_frame_before(previous, writer, known ? &last->previous_nodes : nullptr);
        written = 1;
    }
    last->current = current_order(index, &last->current_nodes) ? current : nullptr;
    last->previous = previous;
    previous_order(index, &last->previous_nodes);
    return written;
}

int link_frame(Linker *linker, FrameList *previous, FrameList *current, double dt, FrameWriter *writer,
               const std::vector<Peak *> *current_nodes)
{
    if (!linker->plain)
        return link_frame_fast(linker, previous, current, dt, writer, current_nodes);
    match_peaks(previous, current, dt);
    add_deaths(previous, current, dt);
    add_births(previous, current, dt);
    return release_frame(previous, writer);
}

// Numbers the links of list's predecessor from list, checks and writes it.
static void write_frame_before(FrameList *list, FrameWriter *writer)
{
    number_links(list);
    write_numbered_frame_before(list, writer);
}

int release_frame(FrameList *previous, FrameWriter *writer)
{
    if (previous->bmatch == nullptr)
        return 0;
    write_frame_before(previous, writer);
    return 1;
}

static void forget_step_orders(Linker *linker)
{
    linker->last_step.current = nullptr;
    linker->last_step.previous = nullptr;
}

int finish_tracks(Linker *linker, FrameList *last, double dt, FrameWriter *writer)
{
    if (last->bmatch == nullptr) {
        forget_step_orders(linker);
        return 0;
    }
    FrameList *closing = new_frame_list(last, &linker->pool);
    if (closing == nullptr) {
        std::printf(TEXT_FRAME_ALLOC_ERROR);
        std::exit(1);
    }
    int written = link_frame(linker, last, closing, dt, writer);
    write_frame_before(closing, writer);
    write_frame_list(writer, closing, check_links(closing));
    forget_step_orders(linker);
    return written + 2;
}

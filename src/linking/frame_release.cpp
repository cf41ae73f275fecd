// Link numbering, link checks and frame release.
#include "linking/frame_release.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "linking/births_deaths.h"
#include "linking/matching.h"

// The positions of the previous list's nodes follow from the index and the
// places of its births.
static void number_links_indexed(const LinkIndex *index)
{
    long position = index->births_after[0];
    for (size_t k = 0; k < index->prev_nodes.size(); k++) {
        position++;
        Peak *node = index->prev_nodes[k];
        if (node->bmatch != nullptr)
            node->bmatch->link = position <= INT16_MAX ? static_cast<int16_t>(position) : 0;
        position += index->births_after[k + 1];
    }
}

// Checks and writes the list before list, whose links are numbered.
static void write_numbered_frame_before(FrameList *list, FrameWriter *writer)
{
    FrameList *done = list->bmatch;
    size_t count = check_links(done);
    list->bmatch = nullptr;
    write_mq_frame(writer, done, count);
}

int link_frame(FrameList *previous, FrameList *current, double dt, FrameWriter *writer)
{
    static LinkIndex index;
    index_lists(&index, previous, current);
    match_indexed(&index, dt);
    add_deaths_indexed(&index, dt);
    add_births_indexed(&index, dt);
    if (previous->bmatch == nullptr)
        return 0;
    number_links_indexed(&index);
    write_numbered_frame_before(previous, writer);
    return 1;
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

void number_links(FrameList *list)
{
    long position = 0;
    for (Peak *node = list->next; node != nullptr; node = node->next) {
        position++;
        if (node->bmatch != nullptr)
            node->bmatch->link = position <= INT16_MAX ? static_cast<int16_t>(position) : 0;
    }
}

static void report_missing_link(const Peak *q)
{
    std::printf("error in link matching step: no forward match!\n");
    if (q->fmatch != nullptr) {
        std::printf("==>BUT fmatch is not NULL\n");
        std::printf("  match to f=%7.4f\n", static_cast<double>(q->fmatch->freq));
        if (q->fmatch->bmatch != nullptr)
            std::printf("forward link matched back to f=%7.4f\n", static_cast<double>(q->fmatch->bmatch->freq));
    }
    std::printf("prev link=%d, p f=%7.4f, f=%7.4f\n", q->prev->link, static_cast<double>(q->prev->freq),
                static_cast<double>(q->freq));
    if (q->next != nullptr)
        std::printf("next link=%d, n f=%7.4f\n", q->next->link, static_cast<double>(q->next->freq));
}

size_t check_links(FrameList *list)
{
    int16_t linka = list->link;
    size_t count = 0;
    for (Peak *q = list->next; q != nullptr; q = q->next) {
        if (q->link <= linka && q->amp != 0.0f)
            std::printf("\nLINK ANOMALY: peakptr[0]->link = %d, linka = %d\n", q->link, linka);
        count++;
        if (q->link == 0 && q->amp != 0.0f)
            report_missing_link(q);
        linka = q->link;
    }
    return count;
}

int finish_tracks(FrameList *last, double dt, FrameWriter *writer)
{
    if (last->bmatch == nullptr)
        return 0;
    FrameList *closing = new_frame_list(last);
    if (closing == nullptr) {
        std::printf("peakptr[0] alloc error!\n");
        std::exit(1);
    }
    int written = link_frame(last, closing, dt, writer);
    write_frame_before(closing, writer);
    write_mq_frame(writer, closing, check_links(closing));
    return written + 2;
}

// Link numbering, link checks and frame release, on the node lists of the
// plain path and the arrays of the fast one.
#include "linking/frame_release.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "linking/births_deaths.h"
#include "linking/frame_write.h"
#include "linking/matching.h"
#include "linking/shared_rules.h"
#include "texts/converter_texts.h"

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
        free_node(node);
        node = next;
        put_node(output, i, node);
    }
    while (node != nullptr) {
        Peak *next = node->next;
        free_node(node);
        node = next;
    }
    write_mq_frame(output, count);
}

// Checks and writes the list before list, whose links are numbered.
static void write_numbered_frame_before(FrameList *list, FrameWriter *writer)
{
    FrameList *done = list->bmatch;
    list->bmatch = nullptr;
    write_frame_list(writer, done, check_links(done));
}

int link_frame(FrameList *previous, FrameList *current, double dt, FrameWriter *writer)
{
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

int finish_tracks(FrameList *last, double dt, FrameWriter *writer)
{
    if (last->bmatch == nullptr)
        return 0;
    FrameList *closing = new_frame_list(last);
    if (closing == nullptr) {
        std::printf(TEXT_FRAME_ALLOC_ERROR);
        std::exit(1);
    }
    int written = link_frame(last, closing, dt, writer);
    write_frame_before(closing, writer);
    write_frame_list(writer, closing, check_links(closing));
    return written + 2;
}

// N1: the link of a node whose forward match is at position forward in the
// list after it (-1 for none), from the positions of that list's nodes in
// its final order (final; null when that order is its own). In a list after
// it of at most INT16_MAX nodes (short_list) every position is its own link.
template <bool short_list>
static int16_t link_of(int32_t forward, const int32_t *final)
{
    if (forward < 0)
        return 0;
    long position = (final != nullptr ? final[forward] : forward) + 1;
    return short_list ? static_cast<int16_t>(position) : link_at(position);
}

// The forward match of node i: forward[i], or -1 for a list without any
// (forward null).
static int32_t forward_at(const int32_t *forward, size_t i)
{
    return forward != nullptr ? forward[i] : -1;
}

// What K2's report tells of node i of a list of the fast path.
static MissingLinkReport missing_link_at(const PeakArrays &peaks, const int32_t *forward, const int32_t *final,
                                         const float *next_freqs, size_t i)
{
    const size_t count = peaks.freq.size();
    MissingLinkReport r = {};
    r.freq = peaks.freq[i];
    r.has_forward = forward_at(forward, i) >= 0;
    if (r.has_forward) {
        // The backward match of a node's forward match is the node itself.
        r.forward_freq = next_freqs[forward[i]];
        r.has_forward_back = true;
        r.forward_back_freq = r.freq;
    }
    r.prev_link = i > 0 ? link_of<false>(forward_at(forward, i - 1), final) : 0;   // the head's link and frequency are 0
    r.prev_freq = i > 0 ? peaks.freq[i - 1] : 0.0f;
    r.has_next = i + 1 < count;
    if (r.has_next) {
        r.next_link = link_of<false>(forward_at(forward, i + 1), final);
        r.next_freq = peaks.freq[i + 1];
    }
    return r;
}

// Numbers the links of a list of the fast path (N1), checks them (K1, K2)
// and writes the list: its forward matches (forward, null for none) lie in
// the list after it, of frequencies next_freqs, whose final order final
// gives, of at most INT16_MAX nodes when short_list. The links are
// numbered, checked and put into their records in one pass; a list with
// anything to report is checked again node by node, the reports in order,
// before the frame is written.
template <bool short_list>
static void write_list_in(FrameWriter *writer, const PeakArrays &peaks, const int32_t *forward,
                          const int32_t *final, const float *next_freqs, std::vector<int16_t> *links)
{
    MqFrameOutput output = {writer->out, writer->buffer, writer->needs_swap};
    const size_t count = peaks.freq.size();
    const size_t n = count < MQ_MAX_PEAKS ? count : MQ_MAX_PEAKS;
    const float *freq = peaks.freq.data();
    const float *amp = peaks.amp.data();
    const float *phase = peaks.phase.data();
    links->resize(count);
    int16_t *link = links->data();
    bool reported = false;
    int16_t linka = 0;   // the head's link
    for (size_t i = 0; i < count; i++) {
        int16_t l = link_of<short_list>(forward_at(forward, i), final);
        link[i] = l;
        uint32_t amp_bits;
        std::memcpy(&amp_bits, &amp[i], 4);
        reported |= link_reported(l, linka, amp_bits);   // K1, K2
        linka = l;
        if (i < n)   // records beyond what a frame holds are not put
            put_mq_peak(output, i, {amp[i], freq[i], phase[i], l});
    }
    linka = 0;
    for (size_t i = 0; reported && i < count; i++) {
        if (is_link_anomaly(link[i], linka, amp[i]))   // K1
            print_link_anomaly(link[i], linka);
        if (lacks_forward_link(link[i], amp[i]))   // K2
            print_missing_link(missing_link_at(peaks, forward, final, next_freqs, i));
        linka = link[i];
    }
    write_mq_frame(output, count);
}

// The same, the list after it having next_count nodes.
static void write_list_fast(FrameWriter *writer, const PeakArrays &peaks, const int32_t *forward,
                            const int32_t *final, size_t next_count, const float *next_freqs,
                            std::vector<int16_t> *links)
{
    if (next_count <= static_cast<size_t>(INT16_MAX))
        write_list_in<true>(writer, peaks, forward, final, next_freqs, links);
    else
        write_list_in<false>(writer, peaks, forward, final, next_freqs, links);
}

// The step's lists take their places for the next step: the previous list
// with its births becomes the list two back, the current list with its
// deaths the previous one.
static void end_step(Linker *linker)
{
    std::swap(linker->earlier, linker->closed);
    std::swap(linker->previous, linker->next_previous);
    linker->previous_ascends = linker->index.ascending;
    linker->current_ascends = false;
    linker->current.freq.clear();
    linker->current.amp.clear();
    linker->current.phase.clear();
    linker->steps++;
}

int link_frame_fast(Linker *linker, double dt, FrameWriter *writer)
{
    index_step(&linker->index, linker->previous.freq, linker->current.freq, linker->previous_ascends,
               linker->current_ascends);
    match_peaks_fast(&linker->index, dt);
    add_deaths_fast(linker, dt);
    add_births_fast(linker, dt);
    int written = 0;
    if (linker->steps > 0) {
        write_list_fast(writer, linker->earlier.peaks, linker->earlier.forward.data(), linker->places.prev_final.data(),
                        linker->closed.peaks.freq.size(), linker->previous.freq.data(), &linker->places.links);
        written = 1;
    }
    end_step(linker);
    return written;
}

int finish_tracks_fast(Linker *linker, double dt, FrameWriter *writer)
{
    if (linker->steps == 0)
        return 0;
    linker->current.freq.clear();
    linker->current.amp.clear();
    linker->current.phase.clear();
    int written = link_frame_fast(linker, dt, writer);
    // The closing list gets no births: its nodes keep their positions, and
    // have no forward matches.
    write_list_fast(writer, linker->earlier.peaks, linker->earlier.forward.data(), nullptr,
                    linker->previous.freq.size(), linker->previous.freq.data(), &linker->places.links);
    write_list_fast(writer, linker->previous, nullptr, nullptr, 0, nullptr, &linker->places.links);
    return written + 2;
}

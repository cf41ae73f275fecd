// Node lists built from the fast linking's arrays.
#include "support/fast_lists.h"

#include <vector>

// Converts between node lists and parallel peak arrays, and rebuilds a frame step's two lists from
// a linker's arrays. Position i in the arrays stands for the i-th node after the list's head,
// which holds no peak of its own here. The lists_after functions each choose the arrays that
// describe one stage and pass them to lists_of_step, which turns positions into node pointers.
PeakArrays arrays_of(const FrameList *list)
{
    PeakArrays a;
    for (const Peak *p = list->next; p != nullptr; p = p->next) {
        a.freq.push_back(p->freq);
        a.amp.push_back(p->amp);
        a.phase.push_back(p->phase);
    }
    return a;
}

static std::vector<Peak *> build(FrameList *head, const PeakArrays &a)
{
    // Kept in array order, so that nodes[i] is the node of position i and a match position can be
    // turned into a pointer directly.
    std::vector<Peak *> nodes;
    Peak *last = head;
    for (size_t i = 0; i < a.freq.size(); i++) {
        last = append_peak(last, a.amp[i], a.freq[i], a.phase[i]);
        nodes.push_back(last);
    }
    return nodes;
}

StepLists lists_of_step(const PeakArrays &prev, const int32_t *forward, const PeakArrays &cur, const int32_t *back)
{
    StepLists lists;
    lists.previous = new_frame_list(nullptr);
    lists.current = new_frame_list(lists.previous);
    std::vector<Peak *> p = build(lists.previous, prev);
    std::vector<Peak *> q = build(lists.current, cur);
    // With forward[0] = 2, p[0] gets q[2] as its forward match, and without back q[2] gets p[0] in
    // return. When back is given, the backward matches come from it alone, so a disagreement
    // between the two arrays stays visible in the lists.
    for (size_t i = 0; i < p.size(); i++)
        if (forward != nullptr && forward[i] >= 0) {
            p[i]->fmatch = q[static_cast<size_t>(forward[i])];
            if (back == nullptr)
                q[static_cast<size_t>(forward[i])]->bmatch = p[i];
        }
    if (back != nullptr)
        for (size_t j = 0; j < q.size(); j++)
            if (back[j] >= 0)
                q[j]->bmatch = p[static_cast<size_t>(back[j])];
    return lists;
}

void start_fast_step(Linker *linker, const FrameList *previous, const FrameList *current)
{
    *linker = Linker();
    // index_lists takes the frequencies of both arrays, so both must be filled before it.
    linker->previous = arrays_of(previous);
    linker->current = arrays_of(current);
    index_lists(&linker->index, linker->previous.freq, linker->current.freq);
}

StepLists lists_after_matching(const Linker *linker)
{
    return lists_of_step(linker->previous, linker->index.match.prev_match.data(), linker->current,
                         linker->index.match.partners.data());
}

StepLists lists_after_deaths(const Linker *linker)
{
    // From this stage on the step's current peaks are taken from next_previous, not from current.
    return lists_of_step(linker->previous, linker->places.prev_forward.data(), linker->next_previous,
                         linker->next_back.data());
}

StepLists lists_after_births(const Linker *linker)
{
    return lists_of_step(linker->closed.peaks, linker->closed.forward.data(), linker->next_previous, nullptr);
}

StepLists lists_after_step(const Linker *linker)
{
    StepLists lists = lists_of_step(linker->earlier.peaks, linker->earlier.forward.data(), linker->previous, nullptr);
    // Every node of the list two back but the step's births continues a node
    // of the list before it, which is gone: its backward match is marked by
    // the list's own head.
    std::vector<Peak *> nodes;
    for (Peak *p = lists.previous->next; p != nullptr; p = p->next)
        nodes.push_back(p);
    // These positions count along the list two back, the order in which nodes was gathered.
    for (int32_t at : linker->places.prev_final)
        nodes[static_cast<size_t>(at)]->bmatch = lists.previous;
    return lists;
}

void free_step_lists(StepLists lists)
{
    // StepLists holds plain pointers, so the caller's own copy dangles after this.
    free_frame_list(lists.current);
    free_frame_list(lists.previous);
}

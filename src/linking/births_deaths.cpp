// Births and deaths on the step's arrays, with the result of the plain
// passes of births_deaths_plain.cpp: each pass places its new nodes by
// position, then lays out the list they join in one merge.
#include "linking/births_deaths.h"

#include <cstring>

#include "linking/ascending_search.h"
#include "linking/phase.h"
#include "linking/shared_rules.h"

static float wrapped(float phase)
{
    wrap_phase_fast(&phase);
    return phase;
}

// The first position from from on, before end, whose match is -1, or end:
// eight matches at a time while none of them is negative.
static inline int32_t first_unmatched(const int32_t *match, int32_t from, int32_t end)
{
    while (from + 8 <= end && (match[from] | match[from + 1] | match[from + 2] | match[from + 3] | match[from + 4] |
                               match[from + 5] | match[from + 6] | match[from + 7]) >= 0)
        from += 8;
    while (from < end && match[from] >= 0)
        from++;
    return from;
}

// The first position from from on, before end, whose frequency fails the
// test holds, or end, for a test that holds on the positions from from on up
// to some place and fails from there when the frequencies ascend: then
// found by galloping from from and bisecting, else by walking.
template <typename Test>
static int32_t first_failing_from(const float *f, int32_t from, int32_t end, bool ascending, Test holds)
{
    if (ascending)
        return first_failing_after(f, from, end, holds);
    while (from < end && holds(f[from]))
        from++;
    return from;
}

// The chain of places->order_head and order_next, from the head (-1) on: the
// entry after entry.
static int32_t entry_after(const StepPlaces *places, int32_t entry)
{
    return entry < 0 ? places->order_head : places->order_next[static_cast<size_t>(entry)];
}

static void set_entry_after(StepPlaces *places, int32_t entry, int32_t next)
{
    if (entry < 0)
        places->order_head = next;
    else
        places->order_next[static_cast<size_t>(entry)] = next;
}

// The frequency of an entry of the chain: a current node, or a death.
static float entry_freq(const Linker *linker, int32_t entry)
{
    size_t count = linker->current.freq.size();
    size_t e = static_cast<size_t>(entry);
    return e < count ? linker->current.freq[e] : linker->places.deaths[e - count].freq;
}

// Chains the current list with the deaths placed so far, all by position.
static void start_death_order(Linker *linker)
{
    StepPlaces *places = &linker->places;
    const int32_t count = static_cast<int32_t>(linker->current.freq.size());
    places->order_next.assign(static_cast<size_t>(count) + places->deaths.size(), -1);
    int32_t last = -1;   // the head
    size_t d = 0;
    for (int32_t at = 0; at <= count; at++) {
        while (d < places->deaths.size() && places->deaths[d].place == at) {
            int32_t entry = count + static_cast<int32_t>(d++);
            set_entry_after(places, last, entry);
            last = entry;
        }
        if (at < count) {
            set_entry_after(places, last, at);
            last = at;
        }
    }
    set_entry_after(places, last, -1);
}

// D3 by a search of the chain: chains the death entry after the last entry,
// from the one after from on, of frequency not above fx.
static void place_death_in_order(Linker *linker, int32_t from, int32_t entry, float fx)
{
    StepPlaces *places = &linker->places;
    int32_t before = from;
    for (int32_t next = entry_after(places, before); next >= 0 && !death_goes_before(entry_freq(linker, next), fx);
         next = entry_after(places, before))
        before = next;
    places->order_next.push_back(entry_after(places, before));
    set_entry_after(places, before, entry);
}

// Copies count values of from into to: the few values of a short block one
// by one, where a call would cost more than the copy.
template <typename T>
static void copy_values(const T *from, size_t count, T *to)
{
    if (count > 8) {
        std::memcpy(to, from, count * sizeof(T));
        return;
    }
    for (size_t i = 0; i < count; i++)
        to[i] = from[i];
}

// The current list with its deaths, and each node's backward match; each
// previous node's forward match in it. While the deaths are placed by
// position, the current nodes between two deaths are copied as a block.
static void lay_out_current(Linker *linker)
{
    const PeakArrays &cur = linker->current;
    StepPlaces *places = &linker->places;
    const int32_t *partners = linker->index.match.partners.data();
    const size_t count = cur.freq.size();
    const size_t total = count + places->deaths.size();
    PeakArrays *out = &linker->next_previous;
    out->freq.resize(total);
    out->amp.resize(total);
    out->phase.resize(total);
    linker->next_back.resize(total);
    const size_t unmatched = linker->previous.freq.size();   // prev_forward's entry for no partner
    set_unmatched(&places->prev_forward, unmatched + 1);
    float *freq = out->freq.data();
    float *amp = out->amp.data();
    float *phase = out->phase.data();
    int32_t *back = linker->next_back.data();
    int32_t *prev_forward = places->prev_forward.data();
    size_t o = 0;
    auto put_current = [&](size_t from, size_t to) {
        copy_values(cur.freq.data() + from, to - from, freq + o);
        copy_values(cur.amp.data() + from, to - from, amp + o);
        copy_values(cur.phase.data() + from, to - from, phase + o);
        copy_values(partners + from, to - from, back + o);
        for (size_t j = from; j < to; j++, o++) {
            int32_t p = partners[j];
            prev_forward[p >= 0 ? static_cast<size_t>(p) : unmatched] = static_cast<int32_t>(o);
        }
    };
    auto put_death = [&](const TrackEnd &x) {
        freq[o] = x.freq;
        amp[o] = 0.0f;
        phase[o] = x.phase;
        back[o] = x.node;
        prev_forward[x.node] = static_cast<int32_t>(o);
        o++;
    };
    if (places->deaths_by_position) {
        size_t from = 0;
        for (const TrackEnd &x : places->deaths) {
            size_t to = static_cast<size_t>(x.place);
            put_current(from, to);
            from = to;
            put_death(x);
        }
        put_current(from, count);
    } else {
        for (int32_t entry = places->order_head; entry >= 0; entry = places->order_next[static_cast<size_t>(entry)]) {
            if (static_cast<size_t>(entry) < count)
                put_current(static_cast<size_t>(entry), static_cast<size_t>(entry) + 1);
            else
                put_death(places->deaths[static_cast<size_t>(entry) - count]);
        }
    }
}

// Each death goes before the first node of the current list above its
// frequency, or at the end. No node up to the death placed last lies above
// that death's frequency, so when the next death's frequency is not lower the
// search may start right after it, and the nodes from there on are the
// current nodes from the one that death went before: the search runs over
// their frequencies. Otherwise it starts at the head again, over the list
// with its deaths chained as entries, and so do the searches after it.
void add_deaths_fast(Linker *linker, double dt)
{
    const PeakArrays &prev = linker->previous;
    const int32_t *prev_match = linker->index.match.prev_match.data();
    const float *cur_freqs = linker->current.freq.data();
    const int32_t prev_count = static_cast<int32_t>(prev.freq.size());
    const int32_t count = static_cast<int32_t>(linker->current.freq.size());
    StepPlaces *places = &linker->places;
    const bool ascending = linker->index.ascending;   // both lists ascend: matched in one pass
    const int32_t *above_of = linker->index.match.prev_above.data();
    places->deaths.clear();
    places->deaths_by_position = true;
    int32_t before = 0;       // the place of the last death, while by position
    int32_t last_entry = -1;  // the chain's entry of the last death, once not
    bool any = false;
    float last_freq = 0.0f;
    for (int32_t k = 0; k < prev_count; k++) {
        k = first_unmatched(prev_match, k, prev_count);   // D1: a matched node gets no death
        if (k == prev_count)
            break;
        if (!gets_death(prev_match[k] >= 0, prev.amp[k]))   // D1
            continue;
        float fx = prev.freq[k];
        TrackEnd x = {k, fx, wrapped(death_phase(prev.phase[k], fx, dt)), -1};   // D2
        bool rising = any && fx >= last_freq;
        if (!rising)
            before = 0;
        if (ascending) {
            // D3: the one pass found the first current node above fx (O5).
            x.place = count > 0 ? above_of[k] : 0;
            places->deaths.push_back(x);
        } else if (places->deaths_by_position && (rising || !any)) {
            before = first_failing_from(cur_freqs, before, count, ascending,
                                        [fx](float f) { return !death_goes_before(f, fx); });   // D3
            x.place = before;
            places->deaths.push_back(x);
        } else {
            if (places->deaths_by_position) {
                start_death_order(linker);
                places->deaths_by_position = false;
            }
            int32_t entry = count + static_cast<int32_t>(places->deaths.size());
            places->deaths.push_back(x);
            place_death_in_order(linker, rising ? last_entry : -1, entry, fx);
            last_entry = entry;
        }
        any = true;
        last_freq = fx;
    }
    lay_out_current(linker);
}

// The cursor never moves back: each birth goes after the last previous
// node, from the cursor on, of frequency not above its own, and after the
// births placed there before it. The births come in list order, so their
// places never fall, and one merge lays out the list.
void add_births_fast(Linker *linker, double dt)
{
    const PeakArrays &prev = linker->previous;
    const PeakArrays &cur = linker->next_previous;
    const int32_t *back = linker->next_back.data();
    const int32_t *prev_forward = linker->places.prev_forward.data();
    const int32_t prev_count = static_cast<int32_t>(prev.freq.size());
    const size_t count = cur.freq.size();
    StepPlaces *places = &linker->places;
    const bool ascending = linker->index.ascending;   // the previous list ascends
    places->births.clear();
    int32_t at = 0;   // the cursor stands before prev[at]
    for (size_t i = 0; i < count; i++) {
        i = static_cast<size_t>(first_unmatched(back, static_cast<int32_t>(i), static_cast<int32_t>(count)));
        if (i == count)
            break;
        if (back[i] >= 0)   // B1
            continue;
        float fy = cur.freq[i];
        at = first_failing_from(prev.freq.data(), at, prev_count, ascending,
                                [fy](float f) { return birth_passes(f, fy); });   // B3
        places->births.push_back({static_cast<int32_t>(i), fy, wrapped(birth_phase(cur.phase[i], fy, dt)), at});   // B2
    }

    const size_t total = static_cast<size_t>(prev_count) + places->births.size();
    ForwardList *closed = &linker->closed;
    closed->peaks.freq.resize(total);
    closed->peaks.amp.resize(total);
    closed->peaks.phase.resize(total);
    closed->forward.resize(total);
    places->prev_final.resize(static_cast<size_t>(prev_count));
    float *freq = closed->peaks.freq.data();
    float *amp = closed->peaks.amp.data();
    float *phase = closed->peaks.phase.data();
    int32_t *forward = closed->forward.data();
    int32_t *prev_final = places->prev_final.data();
    size_t o = 0;
    size_t from = 0;   // the previous nodes before from are laid out
    // The previous nodes from from up to to, as a block.
    auto put_previous = [&](size_t to) {
        if (to <= from)
            return;
        copy_values(prev.freq.data() + from, to - from, freq + o);
        copy_values(prev.amp.data() + from, to - from, amp + o);
        copy_values(prev.phase.data() + from, to - from, phase + o);
        copy_values(prev_forward + from, to - from, forward + o);
        for (size_t k = from; k < to; k++)
            prev_final[k] = static_cast<int32_t>(o + (k - from));
        o += to - from;
        from = to;
    };
    for (const TrackEnd &y : places->births) {
        put_previous(static_cast<size_t>(y.place));
        freq[o] = y.freq;
        amp[o] = 0.0f;
        phase[o] = y.phase;
        forward[o] = y.node;
        o++;
    }
    put_previous(static_cast<size_t>(prev_count));
}

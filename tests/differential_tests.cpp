// The fast linking of the product, on its arrays, against the plain one on
// node lists: seeded random frame pairs and frame sequences, with
// sorted lists, lists of several ascending matrices and shuffled ones, equal
// frequencies, empty lists, infinite and tiny frequencies, and time steps
// that are zero, negative, NaN or very large, and a dense inharmonic
// analysis with many births and deaths. Every match field, the order of every
// list, every link, the console diagnostics and the written bytes must be the
// same; so must every wrapped phase. The fast path's arrays are built into
// node lists (support/fast_lists.h) to be compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "linking/births_deaths.h"
#include "linking/frame_release.h"
#include "linking/link_index.h"
#include "linking/linker.h"
#include "linking/matching.h"
#include "linking/peak.h"
#include "linking/phase.h"
#include "linking/position_set.h"
#include "mqfile/frame_writer.h"
#include "support/fast_lists.h"
#include "support/split_mix.h"

namespace {

const float INF = std::numeric_limits<float>::infinity();
const float NAN_F = std::numeric_limits<float>::quiet_NaN();


int below(Random *r, int n)
{
    return static_cast<int>(next_bits(r) % static_cast<uint64_t>(n));
}

bool chance(Random *r, double p)
{
    return uniform(r, 0, 1) < p;
}

struct NodePlan {
    float amp, freq, phase;
};
using ListPlan = std::vector<NodePlan>;

// The time steps the tests draw from; the last ones only with small phases.
double draw_dt(Random *r)
{
    const double choices[] = {0.0058,
                              0.01,
                              0.02,
                              0.0,
                              -0.0,
                              -0.01,
                              1e-7,
                              0.3,
                              2.0,
                              1e12,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(),
                              4.9e-324};
    if (chance(r, 0.3))
        return uniform(r, 0.0, 0.06);
    return choices[below(r, sizeof choices / sizeof choices[0])];
}

// Frequencies of one list: a few ascending runs (the matrices of a frame),
// at times shuffled, with ties, near ties and special values.
std::vector<float> draw_freqs(Random *r, int n, float lo, float hi)
{
    std::vector<float> pool;
    bool few_values = chance(r, 0.15);
    for (int i = 0; i < (few_values ? 3 : n); i++)
        pool.push_back(static_cast<float>(uniform(r, lo, hi)));
    std::vector<float> f;
    for (int i = 0; i < n; i++) {
        float v = pool[below(r, static_cast<int>(pool.size()))];
        if (!few_values && chance(r, 0.05) && !f.empty())
            v = f.back();                                  // a tie
        if (chance(r, 0.05) && !f.empty())
            v = std::nextafter(f.back(), chance(r, 0.5) ? INF : -INF);   // a near tie
        if (chance(r, 0.01))
            v = INF;
        if (chance(r, 0.01))
            v = -INF;
        if (chance(r, 0.01))
            v = NAN_F;
        if (chance(r, 0.01))
            v = chance(r, 0.5) ? 0.0f : -0.0f;
        f.push_back(v);
    }
    int runs = chance(r, 0.6) ? 1 : 1 + below(r, 4);
    if (chance(r, 0.1)) {
        for (int i = n - 1; i > 0; i--)
            std::swap(f[i], f[below(r, i + 1)]);
        return f;
    }
    // Sort each of the runs; NaNs stay where they fall.
    std::vector<float> out;
    for (int k = 0; k < runs; k++) {
        std::vector<float> run;
        for (int i = k; i < n; i += runs)
            run.push_back(f[i]);
        std::vector<float> finite;
        for (float v : run)
            if (!std::isnan(v))
                finite.push_back(v);
        std::sort(finite.begin(), finite.end());
        size_t at = 0;
        for (float v : run)
            out.push_back(std::isnan(v) ? v : finite[at++]);
    }
    return out;
}

float draw_phase(Random *r)
{
    if (chance(r, 0.02))
        return static_cast<float>(uniform(r, -3e3, 3e3));
    return static_cast<float>(uniform(r, -3.2, 3.2));
}

ListPlan draw_list(Random *r, int n, float lo, float hi)
{
    ListPlan plan;
    for (float f : draw_freqs(r, n, lo, hi)) {
        float amp = chance(r, 0.1) ? (chance(r, 0.5) ? 0.0f : -0.25f) : static_cast<float>(uniform(r, 0.01, 1));
        plan.push_back({amp, f, draw_phase(r)});
    }
    return plan;
}

int draw_size(Random *r)
{
    if (chance(r, 0.08))
        return 0;
    if (chance(r, 0.05))
        return 100 + below(r, 300);
    return 1 + below(r, 40);
}

// The band of a frame: usually ordinary audio frequencies, at times tiny or
// negative ones.
void draw_band(Random *r, float *lo, float *hi)
{
    int kind = below(r, 10);
    if (kind == 0) {
        *lo = -500.0f;
        *hi = 500.0f;
    } else if (kind == 1) {
        *lo = 0.0f;
        *hi = 1e-3f;
    } else {
        *lo = static_cast<float>(uniform(r, 20, 200));
        *hi = *lo + static_cast<float>(uniform(r, 50, 2000));
    }
}

// The list of a plan, without the nodes whose frequency is not above 0
// (NaN among them), which frame intake never lets through.
FrameList *build_list(FrameList *previous, const ListPlan &plan)
{
    FrameList *head = new_frame_list(previous);
    Peak *last = head;
    for (const NodePlan &s : plan)
        if (s.freq > 0.0f)
            last = append_peak(last, s.amp, s.freq, s.phase);
    return head;
}

// The nodes of a list with their 1-based positions, by address.
using Positions = std::unordered_map<const Peak *, int>;

Positions positions(const FrameList *list)
{
    Positions at;
    int i = 0;
    for (const Peak *p = list->next; p != nullptr; p = p->next)
        at.emplace(p, ++i);
    return at;
}

uint32_t bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// One node as the comparison sees it: its fields, its link and the
// positions of its matches in the lists before and after it (0 for none, -1
// for a node elsewhere, -2 when that list is not given).
struct NodeState {
    uint32_t amp, freq, phase;
    int link, back, forward;
    bool prev_ok;
    bool operator==(const NodeState &o) const
    {
        return amp == o.amp && freq == o.freq && phase == o.phase && link == o.link && back == o.back &&
               forward == o.forward && prev_ok == o.prev_ok;
    }
};
using ListState = std::vector<NodeState>;

int where(const Positions &at, const Peak *p, bool known)
{
    if (p == nullptr)
        return 0;
    if (!known)
        return -2;
    auto found = at.find(p);
    return found != at.end() ? found->second : -1;
}

ListState state_of(const FrameList *list, const FrameList *before, const FrameList *after)
{
    Positions in_before, in_after;
    if (before != nullptr)
        in_before = positions(before);
    if (after != nullptr)
        in_after = positions(after);
    ListState state;
    const Peak *prev = list;
    for (const Peak *p = list->next; p != nullptr; prev = p, p = p->next)
        state.push_back({bits(p->amp), bits(p->freq), bits(p->phase), p->link,
                         where(in_before, p->bmatch, before != nullptr), where(in_after, p->fmatch, after != nullptr),
                         p->prev == prev});
    return state;
}

std::string describe(const ListState &state)
{
    std::string text;
    for (const NodeState &n : state) {
        char line[160];
        std::snprintf(line, sizeof line, "%08x %08x %08x link %d b %d f %d%s\n", n.amp, n.freq, n.phase, n.link,
                      n.back, n.forward, n.prev_ok ? "" : " BAD PREV");
        text += line;
    }
    return text;
}

// The previous and the current list of a frame step.
struct StepState {
    ListState previous, current;
    bool operator==(const StepState &o) const { return previous == o.previous && current == o.current; }
};

StepState step_state(const FrameList *previous, const FrameList *current)
{
    return {state_of(previous, nullptr, current), state_of(current, previous, nullptr)};
}

std::string describe(const StepState &s)
{
    return "previous:\n" + describe(s.previous) + "current:\n" + describe(s.current);
}

std::string plan_text(const ListPlan &plan)
{
    std::string t;
    for (const NodePlan &s : plan)
        t += std::to_string(s.freq) + (s.amp == 0.0f ? "(0) " : " ");
    return t;
}

// Long steps only where the extrapolated phases stay small enough for the
// plain path's single steps to be quick, or grow past 2^27, where both sides
// reduce them alike.
double affordable_dt(double dt, float lo, float hi)
{
    double top = std::fmax(std::fabs(lo), std::fabs(hi));
    if (std::fabs(dt) > 0.1 && std::isfinite(dt) && std::fabs(dt) < 1e6 && top * std::fabs(dt) > 200.0)
        return 0.01;
    if (std::fabs(dt) >= 1e6 && std::isfinite(dt) && top < 1.0)
        return 0.01;
    return dt;
}

struct PairCase {
    ListPlan previous, current;
    double dt;
};

PairCase draw_pair(Random *r)
{
    PairCase c;
    float lo, hi;
    draw_band(r, &lo, &hi);
    c.previous = draw_list(r, draw_size(r), lo, hi);
    if (chance(r, 0.5) && !c.previous.empty()) {
        // The current frame as a drifted copy of the previous one, with
        // births and deaths.
        for (const NodePlan &s : c.previous) {
            if (chance(r, 0.1))
                continue;
            float f = std::isfinite(s.freq) ? static_cast<float>(s.freq * uniform(r, 0.99, 1.01)) : s.freq;
            c.current.push_back({static_cast<float>(uniform(r, 0.01, 1)), f, draw_phase(r)});
            if (chance(r, 0.05))
                c.current.push_back({0.5f, static_cast<float>(uniform(r, lo, hi)), draw_phase(r)});
        }
        if (chance(r, 0.7)) {
            std::vector<float> f;
            for (const NodePlan &s : c.current)
                f.push_back(s.freq);
            std::sort(f.begin(), f.end(), [](float a, float b) { return a < b; });
            for (size_t i = 0; i < f.size(); i++)
                c.current[i].freq = f[i];
        }
    } else {
        c.current = draw_list(r, draw_size(r), lo, hi);
        for (NodePlan &s : c.current)
            s.amp = std::fabs(s.amp) + 0.01f;
    }
    c.dt = draw_dt(r);
    c.dt = affordable_dt(c.dt, lo, hi);
    return c;
}

// Compares the plain side's lists with the fast side's, built from its
// arrays, after one stage; the fast side's are freed.
bool same_state(FrameList *prev_a, FrameList *cur_a, StepLists fast, const PairCase &c, const char *stage)
{
    StepState a = step_state(prev_a, cur_a);
    StepState b = step_state(fast.previous, fast.current);
    free_step_lists(fast);
    if (a == b)
        return true;
    EXPECT_EQ(describe(a), describe(b)) << stage << ", dt " << c.dt << "\nprevious " << plan_text(c.previous) << "\ncurrent "
                    << plan_text(c.current);
    return false;
}

} // namespace

// Each pair goes through the three plain passes and through the three fast
// ones as the frame step runs them, on one index of both lists, compared
// after every pass.
TEST(Differential, RandomFramePairs)
{
    Random r{20240601};
    Linker linker;
    for (int i = 0; i < 8000; i++) {
        PairCase c = draw_pair(&r);
        FrameList *prev = build_list(nullptr, c.previous);
        FrameList *cur = build_list(prev, c.current);
        start_fast_step(&linker, prev, cur);

        match_peaks(prev, cur, c.dt);
        match_peaks_fast(&linker.index, c.dt);
        bool same = same_state(prev, cur, lists_after_matching(&linker), c, "matching");
        if (same) {
            add_deaths(prev, cur, c.dt);
            add_deaths_fast(&linker, c.dt);
            same = same_state(prev, cur, lists_after_deaths(&linker), c, "deaths");
        }
        if (same) {
            add_births(prev, cur, c.dt);
            add_births_fast(&linker, c.dt);
            same = same_state(prev, cur, lists_after_births(&linker), c, "births");
        }
        free_frame_list(cur);
        free_frame_list(prev);
        if (!same) {
            ADD_FAILURE() << "pair " << i;
            return;
        }
    }
}

namespace {

// A sequence of frames: a track set that drifts, crosses, ends and begins,
// with the time steps and list shapes drawn per frame.
struct SequenceCase {
    std::vector<ListPlan> frames;
    std::vector<double> dts;
};

SequenceCase draw_sequence(Random *r)
{
    SequenceCase s;
    int frames = 1 + below(r, 12);
    float lo, hi;
    draw_band(r, &lo, &hi);
    ListPlan tracks = draw_list(r, draw_size(r), lo, hi);
    for (int k = 0; k < frames; k++) {
        if (chance(r, 0.2)) {
            tracks = draw_list(r, draw_size(r), lo, hi);
        } else {
            ListPlan next;
            for (const NodePlan &t : tracks) {
                if (chance(r, 0.08))
                    continue;
                float f = std::isfinite(t.freq) ? static_cast<float>(t.freq * uniform(r, 0.97, 1.03)) : t.freq;
                next.push_back({t.amp, f, draw_phase(r)});
            }
            for (int b = below(r, 3); b > 0; b--)
                next.push_back({0.5f, static_cast<float>(uniform(r, lo, hi)), draw_phase(r)});
            if (chance(r, 0.75))
                std::sort(next.begin(), next.end(), [](const NodePlan &a, const NodePlan &b) { return a.freq < b.freq; });
            tracks = next;
        }
        s.frames.push_back(tracks);
        double dt = draw_dt(r);
        if (k == 0 && chance(r, 0.3))
            dt = uniform(r, 0.0, 1000.0 / hi);   // a late first frame
        if (k > 0)
            dt = affordable_dt(dt, lo, hi);
        s.dts.push_back(dt);
    }
    return s;
}

struct Pipeline {
    FILE *out;
    FrameWriter writer;
    std::vector<StepState> steps;   // the lists after every frame step
};

void start_pipeline(Pipeline *p)
{
    p->out = std::tmpfile();
    ASSERT_NE(nullptr, p->out);
    p->writer = {p->out, new_frame_buffer(), 1};
}

std::string output_of(Pipeline *p)
{
    std::string bytes;
    std::rewind(p->out);
    int c;
    while ((c = std::fgetc(p->out)) != EOF)
        bytes += static_cast<char>(c);
    std::fclose(p->out);
    free_frame_buffer(p->writer.buffer);
    return bytes;
}

// How a sequence is linked.
enum Side { PLAIN, FAST };

// Runs the sequence through one side; returns its console output.
std::string run_sequence(Pipeline *p, const SequenceCase &s, Side side)
{
    testing::internal::CaptureStdout();
    double dt = 0.0;
    if (side == PLAIN) {
        FrameList *prev = new_frame_list(nullptr);
        for (size_t k = 0; k < s.frames.size(); k++) {
            FrameList *cur = build_list(prev, s.frames[k]);
            dt = s.dts[k];
            link_frame(prev, cur, dt, &p->writer);
            p->steps.push_back(step_state(prev, cur));
            prev = cur;
        }
        if (finish_tracks(prev, dt, &p->writer) == 0)
            free_frame_list(prev);
    } else {
        Linker linker;
        for (size_t k = 0; k < s.frames.size(); k++) {
            FrameList *cur = build_list(nullptr, s.frames[k]);
            linker.current = arrays_of(cur);
            free_frame_list(cur);
            dt = s.dts[k];
            link_frame_fast(&linker, dt, &p->writer);
            StepLists after = lists_after_step(&linker);
            p->steps.push_back(step_state(after.previous, after.current));
            free_step_lists(after);
        }
        finish_tracks_fast(&linker, dt, &p->writer);
    }
    return testing::internal::GetCapturedStdout();
}

// Runs s through the plain and the fast linking and reports the first
// difference in list states, console text or written bytes; true when none.
bool expect_same_pipelines(const SequenceCase &s, const std::string &label)
{
    Pipeline a, b;
    start_pipeline(&a);
    start_pipeline(&b);
    std::string console_a = run_sequence(&a, s, PLAIN);
    std::string console_b = run_sequence(&b, s, FAST);
    std::string bytes_a = output_of(&a);
    std::string bytes_b = output_of(&b);
    bool same = a.steps == b.steps && console_a == console_b && bytes_a == bytes_b;
    EXPECT_EQ(a.steps.size(), b.steps.size()) << label;
    for (size_t k = 0; k < a.steps.size() && k < b.steps.size(); k++)
        if (!(a.steps[k] == b.steps[k])) {
            EXPECT_EQ(describe(a.steps[k]), describe(b.steps[k])) << label << ", step " << k;
            break;
        }
    EXPECT_EQ(console_a, console_b) << label;
    EXPECT_TRUE(bytes_a == bytes_b) << label << ": the written bytes differ";
    return same;
}

} // namespace

TEST(Differential, RandomFrameSequences)
{
    Random r{777};
    for (int i = 0; i < 1500; i++)
        if (!expect_same_pipelines(draw_sequence(&r), "sequence " + std::to_string(i)))
            return;
}

namespace {

// Frames as an analysis gives them, large enough to span many words of the
// index: tracks that drift, end and begin, dealt into one to three matrices
// that are each ascending, at times with one frequency in two matrices.
SequenceCase draw_dense_sequence(Random *r)
{
    SequenceCase s;
    int count = 64 + below(r, 1500);
    float lo = static_cast<float>(uniform(r, 20, 100));
    float hi = lo + static_cast<float>(uniform(r, 1000, 8000));
    std::vector<float> tracks;
    std::vector<double> glides;
    for (int i = 0; i < count; i++) {
        tracks.push_back(static_cast<float>(uniform(r, lo, hi)));
        glides.push_back(chance(r, 0.04) ? uniform(r, -0.001, 0.001) : uniform(r, -0.00003, 0.00003));
    }
    const double steps[] = {0.0058, 0.0058, 0.01, 0.02};
    int frames = 3 + below(r, 5);
    for (int k = 0; k < frames; k++) {
        for (size_t i = 0; i < tracks.size(); i++) {
            tracks[i] = static_cast<float>(tracks[i] * (1.0 + glides[i]));
            if (chance(r, 0.01))
                tracks[i] = static_cast<float>(uniform(r, lo, hi));
        }
        std::vector<float> sorted = tracks;
        std::sort(sorted.begin(), sorted.end());
        int matrices = chance(r, 0.3) ? 1 : 2 + below(r, 2);
        ListPlan frame;
        for (int m = 0; m < matrices; m++)
            for (size_t i = m; i < sorted.size(); i += matrices) {
                float f = sorted[i];
                if (m > 0 && chance(r, 0.01))
                    f = sorted[i - 1];
                frame.push_back({static_cast<float>(uniform(r, 0.01, 1)), f, draw_phase(r)});
            }
        s.frames.push_back(frame);
        s.dts.push_back(k == 0 ? uniform(r, 0.0, 0.5) : steps[below(r, 4)]);
    }
    return s;
}

} // namespace

TEST(Differential, DenseFramesOfSeveralMatrices)
{
    Random r{31337};
    for (int i = 0; i < 40; i++)
        if (!expect_same_pipelines(draw_dense_sequence(&r), "dense sequence " + std::to_string(i)))
            return;
}

namespace {

// The benchmark's dense inharmonic analysis, shorter: 300 tracks spread
// log-uniformly from 50 Hz to 20 kHz, each drifting slowly with a vibrato
// of its own, about 1% of them ending and replaced anywhere in the band in
// every frame, at a hop of 5.8 ms.
SequenceCase draw_dense_inharmonic(Random *r, int frames)
{
    struct Track {
        double base, glide, depth, rate, offset;
        int born;
    };
    const double hop = 0.0058;
    auto new_track = [r](Track *t, int k) {
        t->base = 50.0 * std::exp(uniform(r, 0.0, std::log(20000.0 / 50.0)));
        t->glide = uniform(r, -0.01, 0.01);
        t->depth = uniform(r, 0.0, 0.004);
        t->rate = uniform(r, 4.0, 7.0);
        t->offset = uniform(r, 0.0, 6.283185307179586);
        t->born = k;
    };
    std::vector<Track> tracks(300);
    for (Track &t : tracks)
        new_track(&t, 0);
    SequenceCase s;
    for (int k = 0; k < frames; k++) {
        double now = 0.01 + k * hop;
        ListPlan frame;
        for (Track &t : tracks) {
            if (k > 0 && chance(r, 0.01))
                new_track(&t, k);
            double f = t.base * (1.0 + t.glide * (k - t.born) * hop) *
                       (1.0 + t.depth * std::sin(6.283185307179586 * t.rate * now + t.offset));
            frame.push_back({static_cast<float>(uniform(r, 0.001, 0.1)), static_cast<float>(f), draw_phase(r)});
        }
        std::sort(frame.begin(), frame.end(), [](const NodePlan &a, const NodePlan &b) { return a.freq < b.freq; });
        s.frames.push_back(frame);
        s.dts.push_back(k == 0 ? now : hop);
    }
    return s;
}

} // namespace

TEST(Differential, DenseInharmonicFrames)
{
    Random r{4711};
    for (int i = 0; i < 4; i++) {
        SequenceCase s = draw_dense_inharmonic(&r, 150);
        if (!expect_same_pipelines(s, "dense inharmonic " + std::to_string(i)))
            return;
    }
}

// More sequences of both kinds, from another seed.
TEST(Differential, MoreRandomFrameSequences)
{
    Random r{2718};
    for (int i = 0; i < 500; i++)
        if (!expect_same_pipelines(draw_sequence(&r), "sequence " + std::to_string(i)))
            return;
    for (int i = 0; i < 10; i++)
        if (!expect_same_pipelines(draw_dense_sequence(&r), "dense sequence " + std::to_string(i)))
            return;
}

namespace {

void expect_same_wrap(float x)
{
    float a = x, b = x;
    wrap_phase(&a);
    wrap_phase_fast(&b);
    EXPECT_EQ(bits(a), bits(b)) << "start " << x << " (bits " << std::hex << bits(x) << ")";
}

} // namespace

TEST(Differential, WrapPhaseSmallAndMediumValues)
{
    Random r{99};
    for (int i = 0; i < 200000; i++) {
        float x = static_cast<float>(std::exp(uniform(&r, std::log(1e-8), std::log(4096.0))));
        expect_same_wrap(chance(&r, 0.5) ? x : -x);
    }
    for (float x : {0.0f, -0.0f, 3.1415925f, 3.1415927f, -3.1415925f, -3.1415927f, 1e-45f, -1e-45f, NAN_F})
        expect_same_wrap(x);
}

TEST(Differential, WrapPhaseAtEveryBinade)
{
    // Each power of two from 8 up: the values at and around its edges and
    // around the point where the steps within it stop being uniform.
    Random r{4242};
    for (int e = 3; e <= 27; e++) {
        float base = std::ldexp(1.0f, e);
        std::vector<float> starts = {base, std::nextafter(base, INF), std::nextafter(base, 0.0f),
                                     std::nextafter(base + 8.0f, INF), base + 16.0f};
        if (e <= 20) {
            starts.push_back(std::nextafter(2 * base, 0.0f));
            for (int k = 0; k < 4; k++)
                starts.push_back(static_cast<float>(uniform(&r, base, 2 * base)));
        } else if (e < 27) {
            starts = {std::nextafter(2 * base, 0.0f), static_cast<float>(uniform(&r, base, 2 * base))};
        } else {
            starts = {base};
        }
        for (float x : starts) {
            expect_same_wrap(x);
            if (e <= 22)
                expect_same_wrap(-x);
        }
    }
    for (float x : {std::nextafter(134217728.0f, INF), -std::nextafter(134217728.0f, INF), 3e9f, INF, -INF})
        expect_same_wrap(x);
    // Every value a few spacings around 2 pi above a power of two, where the
    // next step leaves its range.
    for (int e = 4; e <= 20; e++) {
        float base = std::ldexp(1.0f, e);
        float u = std::ldexp(1.0f, e - 23);
        double near = std::floor(TWO_PI / u);
        for (double k = near - 4; k <= near + 5; k++) {
            float x = static_cast<float>(base + k * u);
            expect_same_wrap(x);
            expect_same_wrap(-x);
        }
    }
}

TEST(Differential, PositionSetAgainstAPlainSet)
{
    Random r{5};
    for (int32_t size : {0, 1, 63, 64, 65, 4095, 4096, 4097, 300000}) {
        PositionSet set;
        clear_positions(&set, size);
        std::vector<bool> plain(static_cast<size_t>(size), false);
        if (size > 0 && chance(&r, 0.5)) {
            fill_positions(&set);
            plain.assign(static_cast<size_t>(size), true);
        }
        for (int step = 0; step < 20000; step++) {
            int32_t i = size > 0 ? below(&r, size) : 0;
            int op = below(&r, 3);
            if (op == 0 && size > 0) {
                add_position(&set, i);
                plain[static_cast<size_t>(i)] = true;
            } else if (op == 1 && size > 0) {
                remove_position(&set, i);
                plain[static_cast<size_t>(i)] = false;
            }
            int32_t from = below(&r, size + 2);
            int32_t expected = from;
            while (expected < size && !plain[static_cast<size_t>(expected)])
                expected++;
            if (expected > size)
                expected = size;
            ASSERT_EQ(expected, next_position(&set, from)) << "size " << size << " from " << from;
        }
    }
}

// The index's sets against a plain model of the partners: current lists
// whose nodes are matched in runs of all lengths right after indexing, then
// random retirements, pairings, releases and revivals.
TEST(Differential, LinkIndexSetsFollowThePartners)
{
    Random r{8};
    for (int round = 0; round < 60; round++) {
        int n = 1 + below(&r, 3000);
        std::vector<float> prev_freqs = {1.0f};
        std::vector<float> cur_freqs;
        for (int i = 0; i < n; i++)
            cur_freqs.push_back(static_cast<float>(i + 1));
        LinkIndex index;
        index_lists(&index, prev_freqs, cur_freqs);
        std::vector<bool> partnered(static_cast<size_t>(n), false);
        bool held_run = chance(&r, 0.5);
        for (int32_t at = 0; at < n; at++) {
            if (chance(&r, 0.01))
                held_run = !held_run;
            if (held_run) {
                partnered[static_cast<size_t>(at)] = true;
                mark_held(&index, at, 0);
            }
        }
        std::vector<bool> live(static_cast<size_t>(n), true);
        auto held = [&](int32_t i) { return partnered[static_cast<size_t>(i)]; };
        for (int step = 0; step < 2000; step++) {
            int32_t i = below(&r, n);
            int op = below(&r, 40);
            if (op == 0 && held(i) && live[static_cast<size_t>(i)]) {
                retire(&index, i);
                live[static_cast<size_t>(i)] = false;
            } else if (op == 1 && !held(i)) {
                partnered[static_cast<size_t>(i)] = true;
                mark_held(&index, i, 0);
            } else if (op == 2 && held(i) && live[static_cast<size_t>(i)]) {
                partnered[static_cast<size_t>(i)] = false;
                mark_free(&index, i);
            } else if (op == 3 && chance(&r, 0.1)) {
                revive_all(&index);
                live.assign(static_cast<size_t>(n), true);
            }
            int32_t from = below(&r, n + 1);
            int32_t limit = from + below(&r, n + 1 - from);
            int32_t expected = from;
            while (expected < limit && !(live[static_cast<size_t>(expected)] && held(expected)))
                expected++;
            ASSERT_EQ(expected, next_held(&index, from, limit)) << "round " << round << " step " << step;
            int32_t any = from;
            while (any < n && !live[static_cast<size_t>(any)])
                any++;
            ASSERT_EQ(any, next_position(&index.match.live, from)) << "round " << round << " step " << step;
            ASSERT_EQ(!held(i), is_free(&index, i)) << "round " << round << " step " << step;
        }
    }
}

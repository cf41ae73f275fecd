// Peak lists, matching, births and deaths, phase wrapping and link numbering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "linking/births_deaths.h"
#include "linking/frame_release.h"
#include "linking/linker.h"
#include "linking/matching.h"
#include "linking/peak.h"
#include "linking/phase.h"
#include "linking/shared_rules.h"

namespace {

// A list of peaks at the given frequencies, chained after previous.
FrameList *list_of(FrameList *previous, const std::vector<float> &freqs, float amp = 1.0f, float phase = 0.0f)
{
    FrameList *head = new_frame_list(previous);
    Peak *last = head;
    for (float f : freqs)
        last = append_peak(last, amp, f, phase);
    return head;
}

std::vector<float> freqs_of(const FrameList *list)
{
    std::vector<float> out;
    for (const Peak *p = list->next; p != nullptr; p = p->next)
        out.push_back(p->freq);
    return out;
}

Peak *at(FrameList *list, int position)
{
    Peak *p = list;
    for (int i = 0; i < position; i++)
        p = p->next;
    return p;
}

void free_lists(std::vector<FrameList *> lists)
{
    for (auto it = lists.rbegin(); it != lists.rend(); ++it)
        free_frame_list(*it);
}

// The worked example: previous 100, 200, 300 Hz, current 101, 250, 305 Hz,
// dt 0.01 s, matched, with deaths and births.
struct WorkedExample {
    FrameList *frame0 = new_frame_list(nullptr);
    FrameList *prev = list_of(frame0, {100, 200, 300});
    FrameList *cur = list_of(prev, {101, 250, 305});
    ~WorkedExample() { free_lists({frame0, prev, cur}); }
};

} // namespace

TEST(PeakList, AppendAndChain)
{
    FrameList *a = new_frame_list(nullptr);
    FrameList *b = list_of(a, {10, 20});
    EXPECT_EQ(nullptr, a->bmatch);
    EXPECT_EQ(b, a->fmatch);
    EXPECT_EQ(a, b->bmatch);
    Peak *first = b->next;
    EXPECT_EQ(b, first->prev);
    EXPECT_EQ(first, first->next->prev);
    EXPECT_EQ(0, first->link);
    EXPECT_EQ(nullptr, first->next->next);
    free_lists({a, b});
}

TEST(Matching, WorkedExample)
{
    WorkedExample w;
    match_peaks(w.prev, w.cur, 0.01);
    EXPECT_EQ(at(w.cur, 1), at(w.prev, 1)->fmatch);    // 100 with 101
    EXPECT_EQ(at(w.prev, 1), at(w.cur, 1)->bmatch);
    EXPECT_EQ(nullptr, at(w.prev, 2)->fmatch);         // 200 lost 250 to 300
    EXPECT_EQ(nullptr, at(w.cur, 2)->bmatch);
    EXPECT_EQ(at(w.cur, 3), at(w.prev, 3)->fmatch);    // 300 moved on to 305
    EXPECT_EQ(at(w.prev, 3), at(w.cur, 3)->bmatch);
}

TEST(Matching, WindowEdgeCases)
{
    struct Case {
        const char *name;
        std::vector<float> prev, cur;
        double dt;
        int matched;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Case> cases = {
        {"dt zero pairs only equal frequencies", {100, 200}, {100, 201}, 0.0, 1},
        {"negative dt pairs nothing", {100, 200}, {100, 200}, -0.01, 0},
        {"NaN dt pairs nothing", {100}, {100}, nan, 0},
        {"empty current list", {100, 200}, {}, 0.01, 0},
        {"empty previous list", {}, {100}, 0.01, 0},
    };
    // 100 Hz at dt 0.001 has the window 4.2364 Hz: 104 is inside, 104.5 not.
    cases.push_back({"inside the window", {100}, {104}, 0.001, 1});
    cases.push_back({"outside the window", {100}, {104.5f}, 0.001, 0});
    for (const Case &c : cases) {
        FrameList *prev = list_of(nullptr, c.prev);
        FrameList *cur = list_of(prev, c.cur);
        match_peaks(prev, cur, c.dt);
        int matched = 0;
        for (Peak *p = prev->next; p != nullptr; p = p->next)
            if (p->fmatch != nullptr) {
                matched++;
                EXPECT_EQ(p, p->fmatch->bmatch) << c.name;
            }
        EXPECT_EQ(c.matched, matched) << c.name;
        free_lists({prev, cur});
    }
}

TEST(Matching, ZeroAmplitudeNodesMatchLikeAnyPeak)
{
    FrameList *prev = list_of(nullptr, {300}, 0.0f);
    FrameList *cur = list_of(prev, {301});
    match_peaks(prev, cur, 0.01);
    EXPECT_EQ(cur->next, prev->next->fmatch);
    free_lists({prev, cur});
}

TEST(BirthsDeaths, WorkedExamplePlacesDeathsAndBirths)
{
    WorkedExample w;
    match_peaks(w.prev, w.cur, 0.01);
    add_deaths(w.prev, w.cur, 0.01);
    add_births(w.prev, w.cur, 0.01);
    EXPECT_EQ((std::vector<float>{101, 200, 250, 305}), freqs_of(w.cur));
    EXPECT_EQ((std::vector<float>{100, 200, 250, 300}), freqs_of(w.prev));
    Peak *death = at(w.cur, 2);
    EXPECT_EQ(0.0f, death->amp);
    EXPECT_EQ(at(w.prev, 2), death->bmatch);
    EXPECT_EQ(death, at(w.prev, 2)->fmatch);
    Peak *birth = at(w.prev, 3);
    EXPECT_EQ(0.0f, birth->amp);
    EXPECT_EQ(at(w.cur, 3), birth->fmatch);
    EXPECT_EQ(birth, at(w.cur, 3)->bmatch);
}

TEST(BirthsDeaths, PhaseSignsAndWrapping)
{
    struct Case {
        const char *name;
        bool birth;
        float freq, phase;
        double dt;
        float expected;
    };
    std::vector<Case> cases = {
        {"death of 25 Hz", false, 25, 0.0f, 0.01, -1.5707964f},
        {"birth of 25 Hz", true, 25, 0.0f, 0.01, 1.5707964f},
        {"birth of 250 Hz stepped down three times", true, 250, 0.5f, 0.01, -2.6415927f},
        {"death of 100 Hz stepped up once", false, 100, 0.5f, 0.01, 0.5f},
        {"dt zero keeps the phase", true, 440, 2.0f, 0.0, 2.0f},
    };
    for (const Case &c : cases) {
        float phase = c.birth ? birth_phase(c.phase, c.freq, c.dt) : death_phase(c.phase, c.freq, c.dt);
        wrap_phase(&phase);
        EXPECT_NEAR(c.expected, phase, 2e-6) << c.name;
    }
}

TEST(BirthsDeaths, WrapMatchesSingleSteps)
{
    // Step by step, each sum rounded to float: the reference up to 2^27. Runs
    // of steps are taken together within a binade, so its edges matter.
    std::vector<float> starts = {16.207964f, -5.7831855f, 3.1415927f, -3.1415927f, 1000.5f, -77777.25f,
                                 1.0e7f, 1.3e8f, -134217728.0f, 134217720.0f};
    for (int exponent : {3, 4, 9, 15, 22, 26}) {
        float edge = std::ldexp(1.0f, exponent);
        for (float x : {std::nextafter(edge, 0.0f), edge, std::nextafter(edge, 2 * edge)}) {
            starts.push_back(x);
            starts.push_back(-x);
        }
    }
    for (float start : starts) {
        float expected = start;
        while (expected < -PI)
            expected = static_cast<float>(expected + TWO_PI);
        while (expected > PI)
            expected = static_cast<float>(expected - TWO_PI);
        float got = start;
        wrap_phase_fast(&got);
        EXPECT_EQ(expected, got) << start;
        EXPECT_LE(-PI, got);
        EXPECT_GE(PI, got);
    }
    float nearest_pi = 3.1415927f;   // just above pi: stepped down once, to just above -pi
    wrap_phase_fast(&nearest_pi);
    EXPECT_EQ(static_cast<float>(3.1415927f - TWO_PI), nearest_pi);
    EXPECT_GT(nearest_pi, -PI);
}

TEST(BirthsDeaths, WrapAgreesWithOneStepFirstAcrossEachBinade)
{
    // One step of 2 pi, rounded to float, changes nothing of where the steps
    // end; so the wrap of x and of its first step agree, for operands spread
    // over the whole of every binade the runs of steps cross (a miscounted
    // run lands a step off, often outside [-pi, pi]).
    uint32_t seed = 12345;
    for (int exponent = 2; exponent <= 26; exponent++) {
        float base = std::ldexp(1.0f, exponent);
        for (int i = 0; i < 40000; i++) {
            seed = seed * 1664525u + 1013904223u;
            float x = base + base * static_cast<float>(seed >> 9) * 0x1p-23f;
            float stepped = static_cast<float>(x - TWO_PI);
            float wrapped = x;
            wrap_phase_fast(&wrapped);
            wrap_phase_fast(&stepped);
            ASSERT_EQ(stepped, wrapped) << x;
            ASSERT_LE(-PI, wrapped) << x;
            ASSERT_GE(PI, wrapped) << x;
        }
    }
}

TEST(BirthsDeaths, HugeAndNonFinitePhasesEndAndWrap)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float start : {3.0e8f, -1.0e12f, 3.4e38f, inf, -inf}) {
        float phase = start;
        wrap_phase_fast(&phase);
        if (std::isinf(start)) {
            EXPECT_TRUE(std::isnan(phase)) << start;
        } else {
            EXPECT_LE(-PI, phase) << start;
            EXPECT_GE(PI, phase) << start;
            float reduced = static_cast<float>(std::remainder(static_cast<double>(start), TWO_PI));
            wrap_phase(&reduced);
            EXPECT_EQ(reduced, phase) << start;
        }
    }
    float nan = std::numeric_limits<float>::quiet_NaN();
    wrap_phase(&nan);
    EXPECT_TRUE(std::isnan(nan));
}

TEST(BirthsDeaths, AmplitudeRules)
{
    // Previous: a zero-amplitude node and a negative one, both unmatched;
    // current: a zero-amplitude peak with no predecessor.
    FrameList *prev = new_frame_list(nullptr);
    append_peak(append_peak(prev, 0.0f, 100, 0), -0.5f, 200, 0);
    FrameList *cur = new_frame_list(prev);
    append_peak(cur, 0.0f, 1000, 0);
    match_peaks(prev, cur, 0.01);
    add_deaths(prev, cur, 0.01);
    add_births(prev, cur, 0.01);
    EXPECT_EQ((std::vector<float>{200, 1000}), freqs_of(cur));        // only the negative one dies
    EXPECT_EQ((std::vector<float>{100, 200, 1000}), freqs_of(prev));  // the silent peak is born
    free_lists({prev, cur});
}

TEST(BirthsDeaths, DeathsIntoAnEmptyListKeepOrderAndTies)
{
    FrameList *prev = new_frame_list(nullptr);
    Peak *a = append_peak(prev, 1.0f, 300, 0);
    Peak *b = append_peak(a, 1.0f, 100, 0);   // a second matrix, out of order
    Peak *c = append_peak(b, 1.0f, 100, 0);
    FrameList *cur = new_frame_list(prev);
    match_peaks(prev, cur, 0.01);
    add_deaths(prev, cur, 0.01);
    EXPECT_EQ((std::vector<float>{100, 100, 300}), freqs_of(cur));
    EXPECT_EQ(b, at(cur, 1)->bmatch);   // equal frequencies keep the previous list's order
    EXPECT_EQ(c, at(cur, 2)->bmatch);
    free_lists({prev, cur});
}

TEST(BirthsDeaths, EveryPeakAfterAnEmptyListIsBorn)
{
    FrameList *frame0 = new_frame_list(nullptr);
    FrameList *cur = list_of(frame0, {50, 60, 70}, 1.0f, 0.25f);
    match_peaks(frame0, cur, 0.5);
    add_deaths(frame0, cur, 0.5);
    add_births(frame0, cur, 0.5);
    EXPECT_EQ((std::vector<float>{50, 60, 70}), freqs_of(frame0));
    for (int i = 1; i <= 3; i++) {
        EXPECT_EQ(at(cur, i), at(frame0, i)->fmatch);
        float expected = birth_phase(0.25f, at(cur, i)->freq, 0.5);
        wrap_phase(&expected);
        EXPECT_EQ(expected, at(frame0, i)->phase);
    }
    free_lists({frame0, cur});
}

namespace {

// The worked example carried one step further, with the next list given,
// so that the frame written first holds the final links.
std::vector<int16_t> links_after_next_step(const std::vector<float> &next_freqs)
{
    WorkedExample w;
    match_peaks(w.prev, w.cur, 0.01);
    add_deaths(w.prev, w.cur, 0.01);
    add_births(w.prev, w.cur, 0.01);
    FrameList *next = list_of(w.cur, next_freqs);
    match_peaks(w.cur, next, 0.01);
    add_deaths(w.cur, next, 0.01);
    add_births(w.cur, next, 0.01);
    number_links(w.cur);
    std::vector<int16_t> links;
    for (Peak *p = w.prev->next; p != nullptr; p = p->next)
        links.push_back(p->link);
    free_frame_list(next);
    return links;
}

} // namespace

TEST(LinkNumbering, WorkedExampleLinks)
{
    EXPECT_EQ((std::vector<int16_t>{1, 2, 3, 4}), links_after_next_step({101, 250, 305}));
    EXPECT_EQ((std::vector<int16_t>{1, 3, 4, 5}), links_after_next_step({101, 150, 250, 305}));
}

TEST(LinkNumbering, PositionsBeyondSixteenBitsStoreZero)
{
    FrameList *prev = new_frame_list(nullptr);
    FrameList *cur = new_frame_list(prev);
    Peak *p_last = prev;
    Peak *q_last = cur;
    const int n = 32769;
    for (int i = 0; i < n; i++) {
        p_last = append_peak(p_last, 1.0f, 1.0f + i, 0);
        q_last = append_peak(q_last, 1.0f, 1.0f + i, 0);
        p_last->fmatch = q_last;
        q_last->bmatch = p_last;
    }
    number_links(cur);
    EXPECT_EQ(32767, at(prev, 32767)->link);
    EXPECT_EQ(0, at(prev, 32768)->link);
    EXPECT_EQ(0, p_last->link);
    free_lists({prev, cur});
}

TEST(LinkChecks, CountsEveryNode)
{
    FrameList *list = list_of(nullptr, {1, 2, 3}, 0.0f);
    testing::internal::CaptureStdout();
    EXPECT_EQ(3u, check_links(list));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());   // zero amplitudes are never reported
    free_frame_list(list);
}

TEST(LinkChecks, ReportsAnomaliesAndMissingLinks)
{
    FrameList *list = new_frame_list(nullptr);
    Peak *a = append_peak(list, 1.0f, 130, 0);
    Peak *b = append_peak(a, 1.0f, 130, 0);
    Peak *c = append_peak(b, 1.0f, 140, 0);
    a->link = 2;
    b->link = 1;
    c->link = 3;
    testing::internal::CaptureStdout();
    check_links(list);
    EXPECT_EQ("\nLINK ANOMALY: peakptr[0]->link = 1, linka = 2\n", testing::internal::GetCapturedStdout());

    a->link = 0;
    FrameList *other = new_frame_list(nullptr);
    Peak *target = append_peak(other, 1.0f, 131, 0);
    a->fmatch = target;
    target->bmatch = a;
    testing::internal::CaptureStdout();
    check_links(list);
    EXPECT_EQ("\nLINK ANOMALY: peakptr[0]->link = 0, linka = 0\n"
              "error in link matching step: no forward match!\n"
              "==>BUT fmatch is not NULL\n"
              "  match to f=131.0000\n"
              "forward link matched back to f=130.0000\n"
              "prev link=0, p f= 0.0000, f=130.0000\n"
              "next link=1, n f=130.0000\n",
              testing::internal::GetCapturedStdout());
    free_frame_list(other);
    free_frame_list(list);
}


namespace {

// The reports of the nodes at positions 32768 to 32770 of a list whose
// forward matches share its frequencies, all of link 0.
std::string reports_beyond_sixteen_bits(const std::vector<float> &freqs)
{
    std::string text;
    char line[160];
    for (size_t i = 32767; i < freqs.size(); i++) {
        int linka = i == 32767 ? 32767 : 0;
        double f = freqs[i];
        std::snprintf(line, sizeof line, "\nLINK ANOMALY: peakptr[0]->link = 0, linka = %d\n", linka);
        text += line;
        text += "error in link matching step: no forward match!\n==>BUT fmatch is not NULL\n";
        std::snprintf(line, sizeof line, "  match to f=%7.4f\nforward link matched back to f=%7.4f\n", f, f);
        text += line;
        std::snprintf(line, sizeof line, "prev link=%d, p f=%7.4f, f=%7.4f\n", linka, static_cast<double>(freqs[i - 1]), f);
        text += line;
        if (i + 1 < freqs.size()) {
            std::snprintf(line, sizeof line, "next link=0, n f=%7.4f\n", static_cast<double>(freqs[i + 1]));
            text += line;
        }
    }
    return text;
}

} // namespace

// K1 and K2 on the fast path: two frames of 32,770 equal frequencies, each
// node matched to its twin and then to its death, so that the last three
// nodes of each lie beyond what 16 bits number and are reported with their
// neighbours. Every frame is longer than a record holds.
TEST(LinkChecks, FastPathReportsLinksBeyondSixteenBits)
{
    std::vector<float> freqs;
    for (int i = 0; i < 32770; i++)
        freqs.push_back(1000.0f + static_cast<float>(i));
    FILE *out = std::tmpfile();
    ASSERT_NE(nullptr, out);
    FrameWriter writer = {out, new_frame_buffer(), 1};
    Linker linker;
    testing::internal::CaptureStdout();
    for (int frame = 0; frame < 2; frame++) {
        linker.current.freq = freqs;
        linker.current.amp.assign(freqs.size(), 1.0f);
        linker.current.phase.assign(freqs.size(), 0.0f);
        link_frame_fast(&linker, 0.01, &writer);
    }
    int written = finish_tracks_fast(&linker, 0.01, &writer);
    std::string reduced = "framelen reduced to 7168\n";
    std::string reports = reports_beyond_sixteen_bits(freqs);
    EXPECT_EQ(reduced + reports + reduced + reports + reduced + reduced, testing::internal::GetCapturedStdout());
    EXPECT_EQ(3, written);   // the two frames and the closing list
    std::fclose(out);
    free_frame_buffer(writer.buffer);
}

// The fast path's one check of a list before its reports: link_reported
// holds exactly where K1 or K2 does, for links at and around 0 and the top
// of 16 bits, and for amplitudes of either sign, zero, subnormal, with no
// fraction bits, infinite and NaN.
TEST(LinkChecks, OneCheckHoldsWhereEitherReportDoes)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int16_t links[] = {0, 1, 2, 3, INT16_MAX - 1, INT16_MAX};
    for (float amp : {1.0f, -1.0f, 0.5f, 0.3f, 0.0f, -0.0f, 1e-45f, -1e-45f, inf, -inf, nan, -nan}) {
        uint32_t bits;
        std::memcpy(&bits, &amp, 4);
        for (int16_t link : links)
            for (int16_t linka : links)
                EXPECT_EQ(is_link_anomaly(link, linka, amp) || lacks_forward_link(link, amp),
                          link_reported(link, linka, bits))
                    << "link " << link << " after " << linka << ", amplitude " << amp;
    }
}

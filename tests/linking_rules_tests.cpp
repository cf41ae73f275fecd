// The linking's rules one by one, each on tiny hand-made frames, on the plain
// and on the fast path: one case per rule, row of the matching table and tie
// (the IDs of linking/shared_rules.h), with the links expected.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "linking/births_deaths.h"
#include "linking/frame_release.h"
#include "linking/link_index.h"
#include "linking/matching.h"
#include "linking/peak.h"
#include "support/fast_lists.h"

namespace {

struct Node {
    float freq;
    float amp = 1.0f;
    float phase = 0.0f;
};

// How far the frame step runs: the matching alone, or on through the deaths
// and the births.
enum Stage { MATCHED, CLOSED };

struct RuleCase {
    const char *name;   // the rule's ID first
    std::vector<Node> prev, cur;
    double dt;
    Stage stage;
    // Each list as its nodes in order: the frequency, * for amplitude 0 and,
    // for CLOSED cases with phases, @ and the phase of every node of
    // amplitude 0; then > and the 1-based position of the forward match in
    // the current list (previous nodes), or < and that of the backward match
    // in the previous list (current nodes), - for none.
    const char *expected_prev;
    const char *expected_cur;
    bool phases = false;
};

enum Path { PLAIN, FAST };

void PrintTo(const RuleCase &c, std::ostream *out)
{
    *out << c.name;
}

FrameList *list_of(FrameList *before, const std::vector<Node> &nodes)
{
    FrameList *head = new_frame_list(before);
    Peak *last = head;
    for (const Node &n : nodes)
        last = append_peak(last, n.amp, n.freq, n.phase);
    return head;
}

int position_in(const FrameList *list, const Peak *node)
{
    int position = 1;
    for (const Peak *q = list->next; q != nullptr; q = q->next, position++)
        if (q == node)
            return position;
    return 0;
}

std::string rendered(const FrameList *list, const FrameList *other, bool forward, bool phases)
{
    std::string out;
    for (const Peak *q = list->next; q != nullptr; q = q->next) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(q->freq));
        if (!out.empty())
            out += ' ';
        out += text;
        if (q->amp == 0.0f) {
            out += '*';
            if (phases) {
                std::snprintf(text, sizeof text, "@%.4f", static_cast<double>(q->phase));
                out += text;
            }
        }
        const Peak *match = forward ? q->fmatch : q->bmatch;
        out += forward ? '>' : '<';
        int at = match != nullptr ? position_in(other, match) : 0;
        out += at > 0 ? std::to_string(at) : "-";
    }
    return out;
}

// Every match is answered by its partner.
void expect_matches_answered(const FrameList *prev, const FrameList *cur)
{
    for (const Peak *p = prev->next; p != nullptr; p = p->next) {
        if (p->fmatch != nullptr) {
            EXPECT_EQ(p, p->fmatch->bmatch) << "previous node at " << p->freq;
        }
    }
    for (const Peak *q = cur->next; q != nullptr; q = q->next) {
        if (q->bmatch != nullptr) {
            EXPECT_EQ(q, q->bmatch->fmatch) << "current node at " << q->freq;
        }
    }
}

// Runs the step on prev and cur by path. The plain path changes the lists
// themselves; the fast one runs on their arrays, and the lists to render are
// built from them (and freed by the caller).
StepLists run_step(const RuleCase &c, Path path, FrameList *prev, FrameList *cur)
{
    if (path == PLAIN) {
        match_peaks(prev, cur, c.dt);
        if (c.stage == CLOSED) {
            add_deaths(prev, cur, c.dt);
            add_births(prev, cur, c.dt);
        }
        return {prev, cur};
    }
    Linker linker;
    start_fast_step(&linker, prev, cur);
    match_peaks_fast(&linker.index, c.dt);
    if (c.stage == MATCHED)
        return lists_after_matching(&linker);
    add_deaths_fast(&linker, c.dt);
    add_births_fast(&linker, c.dt);
    return lists_after_births(&linker);
}

// dt 0.01 s gives windows of 0.42364 times the previous frequency, dt
// 0.001 s of 0.042364 times.
const std::vector<RuleCase> &rule_cases()
{
    static const std::vector<RuleCase> cases = {
        // The window at 1000 Hz and dt 0.001 s is 42.364 Hz.
        {"W1_InsideTheWindow", {{1000}}, {{1042.363f}}, 0.001, MATCHED, "1000>1", "1042.36<1"},
        {"W1_OutsideTheWindow", {{1000}}, {{1042.365f}}, 0.001, MATCHED, "1000>-", "1042.36<-"},
        // dt 0 gives the window 0, which still holds an equal frequency.
        {"T1_DistanceEqualToTheWindow", {{100}}, {{100}, {100.5f}}, 0.0, MATCHED, "100>1", "100<1 100.5<-"},
        // 150 Hz lies outside 100 Hz's window and above it; 101 Hz, after it
        // in a second matrix, is never reached. 50 Hz, below, is passed over.
        {"S1_NodeAboveEndsTheScan", {{100}}, {{150}, {101}}, 0.001, MATCHED, "100>-", "150<- 101<-"},
        {"S1_NodeBelowIsPassedOver", {{100}}, {{50}, {101}}, 0.001, MATCHED, "100>2", "50<- 101<1"},
        // 100 takes 99 (d 1); 102 (d 2) is farther.
        {"M1_PartnerStrictlyCloserStays", {{100}}, {{99}, {102}}, 0.01, MATCHED, "100>1", "99<1 102<-"},
        // 101 takes 99 above ref 50 (the unmatched 50's own frequency), then
        // meets 100.2, held by 100 at 0.2, closer than 0.8.
        {"M2_PartnerOfQStrictlyCloserStays", {{100}, {50}, {101}}, {{99}, {100.2f}}, 0.01, MATCHED,
         "100>2 50>- 101>1", "99<3 100.2<1"},
        // As M2, but 100.9 is held by 100 at 0.9, farther than 0.1.
        {"M3_BothPartnersFreed", {{100}, {50}, {101}}, {{99}, {100.9f}}, 0.01, MATCHED, "100>- 50>- 101>2",
         "99<- 100.9<3"},
        {"M4_PartnerOfPFreed", {{100}}, {{98}, {99}}, 0.01, MATCHED, "100>2", "98<- 99<1"},
        {"M5_PartnerOfFreePStrictlyCloserStays", {{100}, {103}}, {{101}}, 0.01, MATCHED, "100>1 103>-", "101<1"},
        {"M6_PartnerOfQFreed", {{100}, {101.5f}}, {{101}}, 0.01, MATCHED, "100>- 101.5>1", "101<2"},
        {"M7_FreeNodesAboveRefLinked", {{100}}, {{101}}, 0.01, MATCHED, "100>1", "101<1"},
        // 200 Hz finds no candidate and keeps no match, so 100's ref is 200;
        // 101 lies below it.
        {"M8_FreeNodesAtOrBelowRefStayApart", {{200}, {100}}, {{101}}, 0.001, MATCHED, "200>- 100>-", "101<-"},
        // 100 ends with the second 101.2 (T2) and 101 takes it over (M6), so
        // 102's ref is 101.2, not 101: the first 101.2, free, stays apart
        // from 102.
        {"R1_RefIsTheLowerNeighboursMatch", {{100}, {101}, {102}}, {{101.2f}, {101.2f}}, 0.01, MATCHED,
         "100>- 101>2 102>-", "101.2<- 101.2<2"},
        {"R1_RefOfTheFirstNodeIsZero", {{100}}, {{58}}, 0.01, MATCHED, "100>1", "58<1"},
        {"T2_PartnerOfPAtEqualDistanceGivesWay", {{100}}, {{99}, {101}}, 0.01, MATCHED, "100>2", "99<- 101<1"},
        {"T3_PartnerOfQAtEqualDistanceGivesWay", {{100}, {102}}, {{101}}, 0.01, MATCHED, "100>- 102>1", "101<2"},
        // 101 takes 100.5 from 100 at equal distance 0.5 (M3, not M2).
        {"T3_BothPartnersAtEqualDistance", {{100}, {50}, {101}}, {{99}, {100.5f}}, 0.01, MATCHED,
         "100>- 50>- 101>2", "99<- 100.5<3"},
        // 100 ends with the second 100.5; 101.5's ref is 100.5, equal to the
        // first, which stays free.
        {"T4_FreeNodeAtRefStaysApart", {{100}, {101.5f}}, {{100.5f}, {100.5f}}, 0.01, MATCHED, "100>2 101.5>-",
         "100.5<- 100.5<1"},
        // Deaths: 200 of amplitude 0 gets none, -1 does.
        {"D1_DeathForNonzeroAmplitudes", {{100}, {200, 0.0f}, {300, -1.0f}}, {}, 0.01, CLOSED,
         "100>1 200*>- 300>2", "100*<1 300*<3"},
        {"D1_NoDeathForAMatchedNode", {{100}}, {{101}}, 0.01, CLOSED, "100>1", "101<1"},
        // 25 Hz of phase 0 dies at -pi/2; 100 Hz of phase 0.5 at 0.5 - 2 pi,
        // wrapped to 0.5.
        {"D2_DeathPhase", {{25}, {100, 1.0f, 0.5f}}, {}, 0.01, CLOSED, "25>1 100>2",
         "25*@-1.5708<1 100*@0.5000<2", true},
        // The worked example: 200 dies between 101 and 250, 250 is born
        // between 200 and 300.
        {"D3_DeathBeforeTheFirstNodeAbove", {{100}, {200}, {300}}, {{101}, {250}, {305}}, 0.01, CLOSED,
         "100>1 200>2 250*>3 300>4", "101<1 200*<2 250<3 305<4"},
        // 300 dies first, at the end; 100's search starts again at the head.
        {"D3_EachDeathSearchedFromTheHead", {{300}, {100}}, {{200}}, 0.001, CLOSED, "200*>2 300>3 100>1",
         "100*<3 200<1 300*<2"},
        // dt < 0: nothing is a candidate, so every node dies or is born.
        {"T5_DeathAfterNodesOfItsFrequency", {{130}}, {{120}, {130}, {140}}, -0.01, CLOSED,
         "120*>1 130>3 130*>2 140*>4", "120<1 130<3 130*<2 140<4"},
        {"B1_BirthWhateverTheAmplitude", {{100}}, {{101}, {250, 0.0f}}, 0.01, CLOSED, "100>1 250*>2",
         "101<1 250*<2"},
        // 25 Hz of phase 0 is born at pi/2; 250 Hz of phase 0.5 at 0.5 + 5 pi,
        // wrapped to -2.6416.
        {"B2_BirthPhase", {}, {{25}, {250, 1.0f, 0.5f}}, 0.01, CLOSED, "25*@1.5708>1 250*@-2.6416>2", "25<1 250<2",
         true},
        // The cursor never moves back: 100, after 300 in the list, is born
        // after 300's birth.
        {"B3_CursorNeverMovesBack", {}, {{300}, {100}}, 0.01, CLOSED, "300*>1 100*>2", "300<1 100<2"},
        // The scan in one pass. 200, first, takes 90 and then 101, nearer;
        // 100 takes 101 over (M6). Scanned as if both lists ascended, 101
        // would lie at or below 200 and be passed for 100.
        {"O1_ListsThatDoNotAscendScannedByRuns", {{200}, {100}}, {{90}, {101}}, 0.02, MATCHED, "200>- 100>2",
         "90<- 101<2"},
        // The second 100 takes 99.5 from the first at equal distance (T3),
        // though 99.5 lies at or below the first 100.
        {"O2_EqualNeighbourTakesItsPartner", {{100}, {100}}, {{99.5f}}, 0.01, MATCHED, "100>- 100>1", "99.5<2"},
        // 100 ends with the second 100.25 (T2), above it; 100.5 goes on from
        // there, passing the first 100.25, free and at ref (M8), takes the
        // second over at equal distance (M6) and stops at 101 (M1).
        {"O3_ScanGoesOnFromTheNeighboursPartner", {{100}, {100.5f}}, {{100.25f}, {100.25f}, {101}}, 0.01, MATCHED,
         "100>- 100.5>2", "100.25<- 100.25<2 101<-"},
        // 100 takes 99.6 (0.4), then 100.4 at the same distance above it
        // (T2), and stops at 100.5, farther (M1).
        {"O4_ScanAboveEndsAtTheFirstNodeFarther", {{100}, {101}}, {{99.6f}, {100.4f}, {100.5f}}, 0.01, MATCHED,
         "100>2 101>3", "99.6<- 100.4<1 100.5<2"},
        // The one pass holds for infinite frequencies: every finite node is
        // a candidate of inf, at distance inf; 99 lies at ref (101), and
        // 101's partner is closer (M5).
        {"O1_InfiniteFrequency", {{100}, {INFINITY}}, {{99}, {101}}, 0.01, MATCHED, "100>2 inf>-", "99<- 101<1"},
        // ... and for windows wider than the frequency (4.2 times it at dt
        // 0.1 s), in which every lower node is a candidate: 100 ends with
        // 150; 200 passes 20, at or below ref (M8), and takes 150 over at
        // equal distance (M6).
        {"O1_WindowWiderThanTheFrequency", {{100}, {200}}, {{20}, {150}, {390}}, 0.1, MATCHED, "100>- 200>2",
         "20<- 150<2 390<-"},
        {"T6_BirthAfterNodesOfItsFrequency", {{120}, {130}, {140}}, {{130}}, -0.01, CLOSED,
         "120>1 130>3 130*>2 140>4", "120*<1 130<3 130*<2 140*<4"},
    };
    return cases;
}

class LinkingRule : public testing::TestWithParam<std::tuple<RuleCase, Path>> {};

TEST_P(LinkingRule, GivesTheLinksExpected)
{
    const RuleCase &c = std::get<0>(GetParam());
    Path path = std::get<1>(GetParam());
    FrameList *prev = list_of(nullptr, c.prev);
    FrameList *cur = list_of(prev, c.cur);
    StepLists after = run_step(c, path, prev, cur);
    expect_matches_answered(after.previous, after.current);
    EXPECT_EQ(c.expected_prev, rendered(after.previous, after.current, true, c.phases));
    EXPECT_EQ(c.expected_cur, rendered(after.current, after.previous, false, c.phases));
    if (path == FAST)
        free_step_lists(after);
    free_frame_list(cur);
    free_frame_list(prev);
}

std::string case_name(const testing::TestParamInfo<std::tuple<RuleCase, Path>> &info)
{
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == PLAIN ? "_plain" : "_fast");
}

INSTANTIATE_TEST_SUITE_P(Rules, LinkingRule, testing::Combine(testing::ValuesIn(rule_cases()), testing::Values(PLAIN, FAST)),
                         case_name);

// N1 on the path of a Linker: the worked example's lists 100, 200, 300 and
// 101, 250, 305 Hz, then a third frame with a birth at 150 Hz in the second
// list, before which the first list is written. Its links count every node
// of the second list: 1, 3, 4, 5; frame 0's count the birth of 250 Hz in the
// first list: 1, 2, 4.
class LinkNumberingOnAPath : public testing::TestWithParam<Path> {};

std::vector<std::vector<int16_t>> written_links(FILE *out)
{
    std::vector<std::vector<int16_t>> frames;
    std::rewind(out);
    unsigned char count[2];
    while (std::fread(count, 1, 2, out) == 2) {
        std::vector<int16_t> links;
        for (int i = 0; i < (count[0] << 8 | count[1]); i++) {
            unsigned char record[14];
            if (std::fread(record, 1, 14, out) != 14)
                return frames;
            links.push_back(static_cast<int16_t>(record[12] << 8 | record[13]));
        }
        frames.push_back(links);
    }
    return frames;
}

TEST_P(LinkNumberingOnAPath, CountsEveryNodeOfTheNextList)
{
    FILE *out = std::tmpfile();
    ASSERT_NE(nullptr, out);
    FrameWriter writer = {out, new_frame_buffer(), 1};
    FrameList *frame0 = new_frame_list(nullptr);
    FrameList *first = list_of(frame0, {{100}, {200}, {300}});
    FrameList *second = list_of(first, {{101}, {250}, {305}});
    FrameList *third = list_of(second, {{101}, {150}, {250}, {305}});
    testing::internal::CaptureStdout();
    if (GetParam() == PLAIN) {
        EXPECT_EQ(0, link_frame(frame0, first, 0.01, &writer));
        EXPECT_EQ(1, link_frame(first, second, 0.01, &writer));
        EXPECT_EQ(1, link_frame(second, third, 0.01, &writer));
    } else {
        Linker linker;
        int written[3];
        FrameList *lists[3] = {first, second, third};
        for (int k = 0; k < 3; k++) {
            linker.current = arrays_of(lists[k]);
            written[k] = link_frame_fast(&linker, 0.01, &writer);
        }
        EXPECT_EQ(0, written[0]);
        EXPECT_EQ(1, written[1]);
        EXPECT_EQ(1, written[2]);
    }
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    std::vector<std::vector<int16_t>> frames = written_links(out);
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ((std::vector<int16_t>{1, 2, 4}), frames[0]);      // frame 0: births before 100, 200 and 300
    EXPECT_EQ((std::vector<int16_t>{1, 3, 4, 5}), frames[1]);   // 100, 200, the birth of 250, 300
    free_frame_list(third);
    free_frame_list(second);
    if (GetParam() == FAST) {   // the plain path has written and freed these
        free_frame_list(first);
        free_frame_list(frame0);
    }
    std::fclose(out);
    free_frame_buffer(writer.buffer);
}

INSTANTIATE_TEST_SUITE_P(Rules, LinkNumberingOnAPath, testing::Values(PLAIN, FAST),
                         [](const testing::TestParamInfo<Path> &info) {
                             return std::string(info.param == PLAIN ? "N1_plain" : "N1_fast");
                         });

} // namespace

// The phase fit: the remainder by whole turns, the bins of the links'
// mismatches and their median, and the links of MQ records it counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mqfit/record_links.h"
#include "phase/angles.h"
#include "phase/phase_fit.h"
#include "phase/remainder_two_pi.h"

namespace {


// The phase fit's remainder against std::remainder, bit for bit: whole
// multiples of 2 pi and the halves between them (where the quotient's
// rounding may pick the wrong neighbour), with their neighbouring doubles,
// zeros of both signs, the edge of the quick range, values beyond it and
// non-finite ones, and values spread over every magnitude.
TEST(PhaseFit, RemainderOfTwoPiIsStdRemainderToTheBit)
{
    const double period = 6.283185307179586;
    std::vector<double> xs = {0.0, -0.0, 1e-310, -1e-310, 1e-20, 3.141592653589793, -3.141592653589793,
                              0x1p28, -0x1p28, std::nextafter(0x1p28, 0.0), 0x1p40, 1e15, -1e300, INFINITY,
                              -INFINITY, NAN};
    for (double k = 0.5; k < 5e11; k = k * 1.37 + 0.5) {
        for (double m : {std::floor(k), std::floor(k) + 0.5}) {
            double x = m * period;
            xs.push_back(x);
            xs.push_back(-x);
            double up = x, down = x;
            for (int i = 0; i < 3; i++) {
                up = std::nextafter(up, INFINITY);
                down = std::nextafter(down, -INFINITY);
                xs.insert(xs.end(), {up, down, -up, -down});
            }
        }
    }
    uint64_t state = 1;
    for (int i = 0; i < 200000; i++) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        double unit = static_cast<double>(state >> 11) * 0x1p-53;
        xs.push_back((unit - 0.5) * std::ldexp(1.0, static_cast<int>(state % 90) - 20));
        // Near a whole or half multiple below 2^28.
        double whole = std::floor(unit * 0x1p25) * (state % 2 == 0 ? 1.0 : -1.0);
        double off = (static_cast<double>((state >> 3) & 0xffff) / 0x1p16 - 0.5) * 1e-6;
        xs.insert(xs.end(), {whole * period + off, (whole + 0.5) * period + off});
    }
    for (double x : xs) {
        double expected = std::remainder(x, period);
        double got = remainder_two_pi(x);
        uint64_t e, g;
        std::memcpy(&e, &expected, 8);
        std::memcpy(&g, &got, 8);
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got)) << x;
        else
            EXPECT_EQ(e, g) << std::hexfloat << x << ": " << expected << " against " << got;
    }
}

// Which links the phase fit counts, and its figures. Each case is a pair
// of records 10 ms apart whose one link goes from 100 Hz to 150 Hz, where
// the frequencies predict a step of 2.5 pi (0.5 pi wrapped): the stored
// phase lies off it by the case's mismatch. Only links between sounding
// peaks count; the births and deaths here, far off, would carry the median
// past the verdict's edge, as would a step predicted from one frequency
// alone.
TEST(PhaseFit, CountsLinksBetweenSoundingPeaksOnly)
{
    const double quarter = 1.5707963267948966;
    struct Case {
        const char *what;
        float amp1, amp2;
        double mismatch;
        int16_t link;
        bool counted;
    };
    const Case cases[] = {
        {"sounding, 0.1 rad", 0.5f, 0.25f, 0.1, 1, true},
        {"sounding, -0.2 rad", 0.25f, 0.5f, -0.2, 1, true},
        {"sounding, 0.3 rad", 0.5f, 0.5f, 0.3, 1, true},
        {"a birth", 0.0f, 0.5f, 3.0, 1, false},
        {"a birth", 0.0f, 0.5f, 3.0, 1, false},
        {"a birth", 0.0f, 0.5f, -3.0, 1, false},
        {"a death", 0.5f, 0.0f, 3.0, 1, false},
        {"a death", 0.5f, 0.0f, -3.0, 1, false},
        {"a death", 0.5f, 0.0f, 3.0, 1, false},
        {"no link", 0.5f, 0.5f, 3.0, 0, false},
        {"past the next record", 0.5f, 0.5f, 3.0, 2, false},
        {"a phase not a number", 0.5f, 0.5f, NAN, 1, false},
        {"an amplitude not a number", NAN, 0.5f, 0.1, 1, false},
        {"an amplitude not a number", 0.5f, NAN, 0.1, 1, false},
    };
    PhaseFit fit;
    start_phase_fit(&fit, 0.01);
    int64_t counted = 0;
    for (const Case &c : cases) {
        MqRecord record = {{c.amp1, 100.0f, 0.0f, c.link}};
        MqRecord next = {{c.amp2, 150.0f, static_cast<float>(quarter + c.mismatch), 0}};
        fit_record_links(&fit, record, next);
        counted += c.counted;
        EXPECT_EQ(counted, fit.links) << c.what;
    }
    // Bins of 1/4096 rad, each link weighed by its smaller amplitude: 0.1
    // and 0.2 rad by 0.25 each, 0.3 by 0.5, so half the weight is reached
    // exactly at 0.2, and the median is the mean of that bin and 0.3's.
    EXPECT_EQ(((819 + 0.5) + (1228 + 0.5)) / 2 / 4096, median_mismatch(&fit));
    EXPECT_TRUE(phases_fit(&fit));
    // One more of 0.5 at 0.45 rad: half the weight lies in 0.3's bin.
    fit_record_links(&fit, {{0.5f, 100.0f, 0.0f, 1}}, {{0.5f, 150.0f, static_cast<float>(quarter + 0.45), 0}});
    EXPECT_EQ(4, fit.links);
    EXPECT_EQ((1228 + 0.5) / 4096, median_mismatch(&fit));
    EXPECT_TRUE(phases_fit(&fit));
    // The verdict's edge: 0.7 rad and beyond do not fit.
    for (const double mismatch : {0.699, 0.7003}) {
        PhaseFit edge;
        start_phase_fit(&edge, 0.01);
        fit_record_links(&edge, {{0.5f, 100.0f, 0.0f, 1}},
                         {{0.5f, 150.0f, static_cast<float>(quarter + mismatch), 0}});
        EXPECT_EQ((std::floor(mismatch * 4096) + 0.5) / 4096, median_mismatch(&edge)) << mismatch;
        EXPECT_EQ(mismatch < 0.7, phases_fit(&edge)) << mismatch;
    }
    // Loud links that fit outweigh more weak ones that do not, and the
    // other way round.
    for (const bool loud_fit : {true, false}) {
        PhaseFit mixed;
        start_phase_fit(&mixed, 0.01);
        const float loud = 0.5f, weak = 0.01f;
        fit_record_links(&mixed, {{loud, 100.0f, 0.0f, 1}},
                         {{loud, 150.0f, static_cast<float>(quarter + (loud_fit ? 0.1 : 2.0)), 0}});
        for (int i = 0; i < 3; i++)
            fit_record_links(&mixed, {{weak, 100.0f, 0.0f, 1}},
                             {{weak, 150.0f, static_cast<float>(quarter + (loud_fit ? 2.0 : 0.1)), 0}});
        EXPECT_EQ(4, mixed.links);
        EXPECT_EQ(loud_fit, phases_fit(&mixed)) << median_mismatch(&mixed);
    }
    PhaseFit none;
    start_phase_fit(&none, 0.01);
    EXPECT_TRUE(std::isnan(median_mismatch(&none)));
    EXPECT_FALSE(phases_fit(&none));
}

// The bins the fit sums the links' weights in, against those of the
// mismatch taken with std::remainder itself, bit for bit: steps on and
// beside the bins' edges, near whole and half turns (where the quotient's
// rounding may pick the wrong neighbour), near pi and 0 of both signs,
// beyond the quick range and not finite, each link weighed apart.
TEST(PhaseFit, BinsAreThoseOfStdRemainder)
{
    const double period = 0.01;
    std::vector<float> phase2s = {0.0f, -0.0f, 1e-40f, 3.14159265f, -3.14159265f, 3.1415925f, 3.1415927f,
                                  0x1p28f, -0x1p28f, 1e9f, 1e10f, -3e11f, -1e30f, INFINITY, -INFINITY, NAN};
    for (int k = 0; k <= 12868; k += 7) {
        float edge = static_cast<float>(k / 4096.0);
        phase2s.insert(phase2s.end(), {edge, std::nextafter(edge, 0.0f), std::nextafter(edge, 4.0f), -edge});
    }
    for (double turns = 0.5; turns < 4e7; turns = turns * 1.9 + 0.5) {
        for (double m : {std::floor(turns), std::floor(turns) + 0.5}) {
            float x = static_cast<float>(m * TWO_PI);
            phase2s.insert(phase2s.end(), {x, -x, std::nextafter(x, 0.0f), std::nextafter(x, 1e30f)});
        }
    }
    // Steps beyond the quick range of whole turns, where the two-part 2 pi
    // rounds: these lie a bin off there, and only std::remainder bins them
    // right.
    for (float x : {0x1.001dfap+31f, 0x1.5efd2cp+31f, 0x1.e0de7ap+31f, 0x1.497e2cp+32f, 0x1.c3716ep+32f,
                    0x1.353eb2p+33f})
        phase2s.insert(phase2s.end(), {x, -x});
    // The same values with frequencies, so that the steps are doubles of
    // every kind, not floats.
    struct Link {
        float phase1, freq1, phase2, freq2;
    };
    std::vector<Link> links;
    uint64_t state = 7;
    for (float phase2 : phase2s) {
        links.push_back({0.0f, 0.0f, phase2, 0.0f});
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        float freq = static_cast<float>(state >> 40) * 0x1p-10f;
        links.push_back({0.5f, freq, phase2, freq * 1.001f});
    }
    PhaseFit fit;
    start_phase_fit(&fit, period);
    std::vector<double> bins(fit.bins.size(), 0.0);
    double total = 0.0;
    int64_t counted = 0;
    // Batches of 300 links, as records of 300 peaks.
    for (size_t first = 0; first < links.size(); first += 300) {
        size_t n = std::min<size_t>(300, links.size() - first);
        begin_phase_links(&fit, n);
        for (size_t i = 0; i < n; i++) {
            const Link &l = links[first + i];
            fit.step.phase1[i] = l.phase1;
            fit.step.freq1[i] = l.freq1;
            fit.step.phase2[i] = l.phase2;
            fit.step.freq2[i] = l.freq2;
            fit.step.weight[i] = static_cast<float>(first + i + 1) * 0x1p-20f;
            double step = static_cast<double>(l.phase2) - l.phase1 -
                          PI * (static_cast<double>(l.freq1) + l.freq2) * period;
            if (!std::isfinite(step))
                continue;
            double m = std::fabs(std::remainder(step, 2 * PI));
            size_t bin = std::min(static_cast<size_t>(m * 4096), bins.size() - 1);
            bins[bin] += fit.step.weight[i];
            total += fit.step.weight[i];
            counted++;
        }
        fit.step.count = n;
        fit_links(&fit);
    }
    EXPECT_EQ(counted, fit.links);
    EXPECT_EQ(total, fit.weight);
    for (size_t i = 0; i < bins.size(); i++)
        EXPECT_EQ(bins[i], fit.bins[i]) << "bin " << i;
}

// A step's total weight is the sum in the links' order, which the median
// compares the bins with: weights far apart, whose sum rounds differently
// when taken in another order, and weights close enough that no order
// rounds, over steps of a few links and of many.
TEST(PhaseFit, TotalWeightIsTheSumInOrder)
{
    struct Case {
        const char *what;
        std::vector<float> weights;
    };
    std::vector<float> wide = {0x1p20f};
    for (int i = 0; i < 15; i++)
        wide.push_back(0x1.8p-33f);
    std::vector<float> many(4000, 0x1p-3f);
    many.front() = 0x1p12f;
    many.back() = 0x1.000002p-3f;
    // Within 2^20 of each other, but so many that the sum outgrows them.
    std::vector<float> outgrown;
    for (int i = 0; i < 4096; i++)
        outgrown.push_back(i % 2 == 0 ? 0x1p20f : 0x1.000002p0f);
    const Case cases[] = {
        {"far apart", wide},
        {"far apart, the large one last", std::vector<float>(wide.rbegin(), wide.rend())},
        {"close", {0.5f, 0.25f, 0.125f, 0.75f, 0.3f, 0.2f, 0.1f}},
        {"many within 2^15 of each other", many},
        {"many within 2^20 of each other, their sum far beyond", outgrown},
    };
    for (const Case &c : cases) {
        PhaseFit fit;
        start_phase_fit(&fit, 0.01);
        const size_t n = c.weights.size();
        begin_phase_links(&fit, n);
        double total = 0.0;
        for (size_t i = 0; i < n; i++) {
            fit.step.phase1[i] = 0.0f;
            fit.step.freq1[i] = 100.0f;
            fit.step.phase2[i] = static_cast<float>(i % 7) * 0.1f;
            fit.step.freq2[i] = 100.0f;
            fit.step.weight[i] = c.weights[i];
            total += c.weights[i];
        }
        fit.step.count = n;
        fit_links(&fit);
        EXPECT_EQ(static_cast<int64_t>(n), fit.links) << c.what;
        EXPECT_EQ(total, fit.weight) << c.what;
    }
}

// Records of every length up to a few times the peaks the walk takes at
// once, with links of every kind (none, negative, within, one past and far
// past the next record) and amplitudes of every sign, against the fit
// written out plainly with std::remainder: the same links, bins and total.
TEST(PhaseFit, RecordsOfEveryShapeFitAsWrittenPlainly)
{
    uint64_t state = 99;
    auto next_random = [&state]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    const float amps[] = {0.5f, 0.25f, 1e-3f, 0.0f, -0.0f, -0.5f, NAN, INFINITY};
    const double period = 0.0058;
    PhaseFit fit;
    start_phase_fit(&fit, period);
    std::vector<double> bins(fit.bins.size(), 0.0);
    int64_t links = 0;
    double total = 0.0;
    MqRecord record, next;
    for (int pair = 0; pair < 3000; pair++) {
        record.resize(next_random() % 14);
        next.resize(next_random() % 14);
        for (MqRecord *r : {&record, &next}) {
            for (MqPeak &p : *r) {
                p.amp = next_random() % 4 == 0 ? amps[next_random() % 8] : 0.5f;
                p.freq = static_cast<float>(next_random() % 20000);
                p.phase = static_cast<float>(static_cast<double>(next_random() % 6284) / 1000.0 - 3.142);
                const long kinds[] = {0, -1, -32768, static_cast<long>(next.size()) + 1, 32767};
                p.link = static_cast<int16_t>(next_random() % 3 != 0 || next.empty()
                                                  ? static_cast<long>(next_random() % (next.size() + 1))
                                                  : kinds[next_random() % 5]);
            }
        }
        double step_total = 0.0;
        for (const MqPeak &p : record) {
            if (p.link < 1 || static_cast<size_t>(p.link) > next.size() || !(p.amp > 0.0f))
                continue;
            const MqPeak &q = next[static_cast<size_t>(p.link) - 1];
            if (!(q.amp > 0.0f))
                continue;
            double step = static_cast<double>(q.phase) - p.phase -
                          PI * (static_cast<double>(p.freq) + q.freq) * period;
            double m = std::fabs(std::remainder(step, 2 * PI));
            double w = p.amp < q.amp ? p.amp : q.amp;
            bins[std::min(static_cast<size_t>(m * 4096), bins.size() - 1)] += w;
            step_total += w;
            links++;
        }
        total += step_total;
        fit_record_links(&fit, record, next);
        ASSERT_EQ(links, fit.links) << "pair " << pair;
        ASSERT_EQ(total, fit.weight) << "pair " << pair;
    }
    for (size_t i = 0; i < bins.size(); i++)
        EXPECT_EQ(bins[i], fit.bins[i]) << "bin " << i;
}

} // namespace

// The driver's computations: the projected FFT length and the calendar text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "driver/calendar_text.h"
#include "driver/run_summary.h"

// The smallest power of two that is at least 4 and at least twice N, N
// being q = 4 x srate / minfreq truncated; each length worked out by hand
// from q. The rates and frequencies are exact in float where q is to fall
// on a boundary. fa, srate over the length, is checked in the converter's
// summary and header (cli_tests).
TEST(FftLength, ProjectedLengths)
{
    struct Case {
        float srate, minfreq;
        int32_t fftlen;
        const char *why;
    };
    const float two_to_minus_26 = 1.0f / 67108864.0f, two_to_minus_27 = two_to_minus_26 / 2;
    const Case cases[] = {
        {44100.0f, 100.0f, 4096, "q = 1764: P = 2048"},
        {44100.0f, 440.0f, 1024, "q = 400.9, N = 400: P = 512"},
        {44100.0f, 172.265625f, 2048, "q = 1024 exactly: a power of two is not doubled"},
        {44100.0f, 100000.0f, 4, "q = 1.764, N = 1: the shortest length"},
        {255.75f, 1.0f, 2048, "q = 1023: P = 1024"},
        {256.0f, 1.0f, 2048, "q = 1024: P = 1024"},
        {256.2f, 1.0f, 2048, "q = 1024.8, truncated to 1024: P = 1024"},
        {256.25f, 1.0f, 4096, "q = 1025: P = 2048"},
        {0.2f, 1.0f, 4, "q = 0.8, N = 0"},
        {0.5f, 1.0f, 4, "q = 2: P = 2"},
        {0.7f, 1.0f, 4, "q = 2.8, truncated to 2: P = 2"},
        {0.75f, 1.0f, 8, "q = 3: P = 4"},
        {1.0f, 1.5f * two_to_minus_26, 1 << 29, "q = 2^28 / 1.5: P = 2^28"},
        {1.0f, two_to_minus_26, 1 << 29, "q = 2^28 exactly: P = 2^28"},
        {1.0f, std::nextafter(two_to_minus_27, 1.0f), 1 << 30, "q just under 2^29: P = 2^29"},
        {1.0f, two_to_minus_27, 1 << 30, "q = 2^29: P = 2^29, the limit"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.fftlen, projected_fft_length(c.srate, c.minfreq)) << c.why;
}

TEST(FftLength, TinyFrequenciesStopAtTheLimit)
{
    // 8 * 44100 / 0.0003 is about 1.18e9, past 2^30 (about 1.07e9), so the limit decides here.
    EXPECT_EQ(1 << 30, projected_fft_length(44100.0f, 0.0003f));
    EXPECT_EQ(1 << 30, projected_fft_length(44100.0f, 1e-38f));
    EXPECT_EQ(1 << 30, projected_fft_length(44100.0f, 1e-45f));   // the smallest subnormal
    // Just above the limit the ordinary doubling gives 2^30 as well.
    EXPECT_EQ(1 << 30, projected_fft_length(44100.0f, 0.00033f));
    EXPECT_EQ(1 << 29, projected_fft_length(44100.0f, 0.0007f));
}

TEST(CalendarText, FixedEnglishFormWithZeroPaddedDay)
{
    // The added 18 days move Nov 14 to a single-digit day, which shows the zero padding.
    std::time_t t = 1700000000 + 86400 * 18;   // Sat Dec 02 2023 22:13:20 UTC
    char text[CALENDAR_TEXT_SIZE];
    ASSERT_EQ(0, format_calendar_text(std::gmtime(&t), text));
    EXPECT_STREQ("Sat Dec 02 22:13:20 2023\n", text);
    std::time_t zero = 0;
    ASSERT_EQ(0, format_calendar_text(std::gmtime(&zero), text));
    EXPECT_STREQ("Thu Jan 01 00:00:00 1970\n", text);
    // The 25 characters include the newline; the terminating null needs one more.
    EXPECT_EQ(25u, std::strlen(text));
    std::time_t far = 253402300800;   // year 10000 does not fit four digits
    EXPECT_EQ(-1, format_calendar_text(std::gmtime(&far), text));
}

TEST(CalendarText, SourceDateEpochValues)
{
    struct Case {
        const char *text;
        int result;
        long long seconds;
    };
    // Eighteen digits are accepted, leading zeros included, and nineteen refused, though that
    // value would still fit 64 bits.
    for (Case c : {Case{"0", 0, 0}, Case{"1700000000", 0, 1700000000}, Case{"000000000000000001", 0, 1},
                   Case{"999999999999999999", 0, 999999999999999999LL}, Case{"1000000000000000000", -1, 0},
                   Case{"-1", -1, 0}, Case{"+5", -1, 0}, Case{"12a", -1, 0}, Case{" 12", -1, 0},
                   Case{"", -1, 0}}) {
        // No accepted case expects -7, so a success that stores nothing fails below.
        std::time_t seconds = -7;
        EXPECT_EQ(c.result, parse_source_date_epoch(c.text, &seconds)) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(c.seconds, static_cast<long long>(seconds)) << c.text;
        }
    }
}

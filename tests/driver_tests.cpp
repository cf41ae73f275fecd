// The driver's computations: the projected FFT length and the calendar text.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "driver/calendar_text.h"
#include "driver/run_summary.h"

TEST(FftLength, ProjectedLengths)
{
    struct Case {
        float minfreq;
        int32_t fftlen;
        double fa;
    };
    // Each expected length is the smallest power of two not below 8 * 44100 / minfreq: 100 Hz
    // gives 3528, so 4096. 172.265625 Hz gives exactly 2048, the edge where the length must not
    // double again.
    for (Case c : {Case{100.0f, 4096, 10.7666015625}, Case{440.0f, 1024, 43.06640625},
                   Case{172.265625f, 2048, 21.533203125}, Case{100000.0f, 4, 11025.0}}) {
        int32_t fftlen = projected_fft_length(44100.0f, c.minfreq);
        EXPECT_EQ(c.fftlen, fftlen) << c.minfreq;
        // Exact comparison holds because dividing by a power of two changes only the exponent.
        EXPECT_EQ(c.fa, 44100.0 / fftlen) << c.minfreq;
    }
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

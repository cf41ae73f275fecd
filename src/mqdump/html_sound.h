// The sound itself in the --html page, heard in place of the tracks at the
// same time (A/B): the channels' mean over the records shown, as 16-bit
// PCM at the sound's rate, or where that would not fit the room left in
// the page, every step-th sample of it low-passed first (the rate held at
// least SOUND_RATE_MIN); left out where even that does not fit.
#ifndef TRACKWELD_MQDUMP_HTML_SOUND_H
#define TRACKWELD_MQDUMP_HTML_SOUND_H

#include <cstddef>
#include <string>

#include "mqdump/html_bytes.h"

constexpr double SOUND_RATE_MIN = 8000.0;   // the lowest rate every browser plays a buffer at

struct PageSound {
    bool held = false;
    double rate = 0;        // of the samples held
    long step = 1;          // the sound's samples for each one held
    double start = 0;       // seconds: the time of the first sample held
    double seconds = 0;     // the length of the span wanted
    size_t bytes_wanted = 0;   // of the smallest form tried, when none fits
    PageBytes samples;      // int16, little-endian: round(v * 32768) within the type's range
    std::string left_out;   // why the sound is not held, when it is not
};

// The sound at path from t0 to t1 seconds (clipped to the sound), in at
// most room bytes of samples.
void make_page_sound(const char *path, double t0, double t1, size_t room, PageSound *sound);

#endif

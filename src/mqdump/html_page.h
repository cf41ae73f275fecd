// The --html page: one self-contained HTML file that draws the tracks on a
// canvas, zooms, points at peaks, selects tracks and plays them. The page
// holds every peak of the records shown when they are few enough
// (html_holds_every_peak), and a pyramid of merged levels otherwise, so
// that it stays within HTML_PAGE_BYTES_MAX whatever the file.
#ifndef TRACKWELD_MQDUMP_HTML_PAGE_H
#define TRACKWELD_MQDUMP_HTML_PAGE_H

#include <cstdio>
#include <string>

#include "mqdump/options.h"
#include "mqdump/plot_survey.h"
#include "mqdump/record_walk.h"
#include "mqdump/html_underlay.h"
#include "mqdump/stats.h"

constexpr long HTML_WHOLE_LINKS = 250000;    // at most this many links: every peak held
constexpr long HTML_WHOLE_PEAKS = 400000;    // and at most this many peaks
constexpr long HTML_WHOLE_RECORDS = 1000000; // and records
constexpr long HTML_PAGE_BYTES_MAX = 16 * 1024 * 1024;

// True when the page can hold every peak of the range survey_plot found.
bool html_holds_every_peak(const PlotSurvey *survey);

// The --json document of the file, for the page's panel.
std::string html_summary(const char *name, const MqReader *reader, const MqStats *stats,
                         const std::string &records_end);

// Writes the page for the records of walk (opened afresh) inside the range
// of options; name is the MQ file's name, summary html_summary's document,
// underlay the sound's spectrogram or null.
void write_html_page(FILE *out, RecordWalk *walk, const PlotSurvey *survey, const DumpOptions *options,
                     const char *name, const std::string &summary, const Underlay *underlay);

// The frequency of the top of the page's whole view, which the underlay's
// rows divide.
double html_view_top(const PlotSurvey *survey);

#endif

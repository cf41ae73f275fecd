// Drawing the tracks. A record k stands at time k * frame_period (at k when
// the header has no usable frame_period). Each link is a line from a peak to
// its continuation; its amplitude, the mean of the two ends relative to the
// header's maxamp, is put in one of a few level buckets by decibels, and each
// bucket is a single path, so that thousands of records stay a small file.
// Successive links of one track join into one run of the path.
#include "mqdump/svg.h"

#include <cmath>
#include <string>
#include <vector>

#include "mqdump/number_text.h"
#include "mqdump/svg_axes.h"
#include "mqdump/tracks.h"

constexpr int SVG_WIDTH = 1200;
constexpr int SVG_HEIGHT = 720;
constexpr double PLOT_LEFT = 90, PLOT_RIGHT = 1170, PLOT_TOP = 70, PLOT_BOTTOM = 650;
constexpr int LEVELS = 8;
constexpr double LEVEL_FLOOR_DB = -60.0;   // the lightest bucket holds everything below

struct LevelPath {
    std::string data;
    double last_x = NAN, last_y = NAN;   // where the path's current run ends
};

struct Picture {
    const std::vector<MqRecord> *records;
    const DumpOptions *options;
    double period;        // seconds per record, or 1 when drawn by record number
    double amp_ref;       // amplitude of the darkest level
    AxisScale x, y;
    LevelPath levels[LEVELS];
};

static bool drawable(const MqPeak &p)
{
    return std::isfinite(p.freq) && p.freq > 0.0f;
}

static int level_of(double amp, double ref)
{
    double relative = amp / ref;
    if (!(relative > 0.0))
        return 0;
    double position = (20.0 * std::log10(relative) - LEVEL_FLOOR_DB) / -LEVEL_FLOOR_DB;
    if (!(position < 1.0))
        return LEVELS - 1;
    return position < 0.0 ? 0 : static_cast<int>(position * LEVELS);
}

static void add_segment(Picture *pic, size_t k, const MqPeak &from, const MqPeak &to)
{
    double amp = (std::fabs(static_cast<double>(from.amp)) + std::fabs(static_cast<double>(to.amp))) / 2;
    LevelPath &path = pic->levels[level_of(amp, pic->amp_ref)];
    double x1 = std::round(10 * scale_pixel(&pic->x, k * pic->period)) / 10;
    double y1 = std::round(10 * scale_pixel(&pic->y, from.freq)) / 10;
    double x2 = std::round(10 * scale_pixel(&pic->x, (k + 1) * pic->period)) / 10;
    double y2 = std::round(10 * scale_pixel(&pic->y, to.freq)) / 10;
    char text[64];
    if (!(x1 == path.last_x && y1 == path.last_y)) {
        std::snprintf(text, sizeof text, "M%.1f %.1f", x1, y1);
        path.data += text;
    }
    std::snprintf(text, sizeof text, "L%.1f %.1f", x2, y2);
    path.data += text;
    path.last_x = x2;
    path.last_y = y2;
}

// Follows the track that starts at peak i of record k, drawing each link
// whose two ends are inside the range, until it meets a peak already drawn.
static void draw_track(Picture *pic, std::vector<std::vector<char>> &visited, size_t k, size_t i)
{
    const std::vector<MqRecord> &records = *pic->records;
    visited[k][i] = 1;
    for (;;) {
        long next = linked_position(records, k, i);
        if (next < 0)
            return;
        size_t j = static_cast<size_t>(next);
        const MqPeak &from = records[k][i], &to = records[k + 1][j];
        if (record_in_range(pic->options, static_cast<long>(k)) &&
            record_in_range(pic->options, static_cast<long>(k + 1)) && drawable(from) && drawable(to))
            add_segment(pic, k, from, to);
        if (visited[k + 1][j])
            return;
        visited[k + 1][j] = 1;
        k++;
        i = j;
    }
}

// Every peak lies on a chain from a peak that no link reaches, since links
// only lead forward; walking from those peaks draws every link once.
static void draw_links(Picture *pic)
{
    const std::vector<MqRecord> &records = *pic->records;
    std::vector<std::vector<char>> reached(records.size()), visited(records.size());
    for (size_t k = 0; k < records.size(); k++) {
        reached[k].assign(records[k].size(), 0);
        visited[k].assign(records[k].size(), 0);
    }
    for (size_t k = 0; k + 1 < records.size(); k++)
        for (size_t i = 0; i < records[k].size(); i++) {
            long next = linked_position(records, k, i);
            if (next >= 0)
                reached[k + 1][static_cast<size_t>(next)] = 1;
        }
    for (size_t k = 0; k < records.size(); k++)
        for (size_t i = 0; i < records[k].size(); i++)
            if (!reached[k][i] && !visited[k][i])
                draw_track(pic, visited, k, i);
}

static void level_style(int level, int *r, int *g, int *b, double *width, double *opacity)
{
    double t = static_cast<double>(level) / (LEVELS - 1);
    *r = static_cast<int>(std::lround(158 + (8 - 158) * t));
    *g = static_cast<int>(std::lround(202 + (48 - 202) * t));
    *b = static_cast<int>(std::lround(225 + (107 - 225) * t));
    *width = 0.5 + 2.1 * t;
    *opacity = 0.5 + 0.5 * t;
}

// Text for an XML text node: markup characters escaped, bytes outside
// printable ASCII shown as '?' so the document stays valid whatever the name.
static void print_xml_text(FILE *out, const char *text)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; p++) {
        if (*p == '&')
            std::fputs("&amp;", out);
        else if (*p == '<')
            std::fputs("&lt;", out);
        else if (*p == '>')
            std::fputs("&gt;", out);
        else if (*p >= 0x20 && *p < 0x7f)
            std::fputc(*p, out);
        else
            std::fputc('?', out);
    }
}

static void print_title(FILE *out, const MqFile *file, const DumpOptions *options, const char *name)
{
    const AnalysisHeader *h = &file->header;
    char a[NUMBER_TEXT_SIZE], b[NUMBER_TEXT_SIZE], c[NUMBER_TEXT_SIZE], d[NUMBER_TEXT_SIZE];
    std::fprintf(out, "<text x=\"%.1f\" y=\"26\" font-family=\"sans-serif\" font-size=\"16\" "
                      "font-weight=\"bold\" fill=\"#222222\">", PLOT_LEFT);
    print_xml_text(out, name);
    std::fprintf(out, "</text>\n<text x=\"%.1f\" y=\"48\" font-family=\"sans-serif\" font-size=\"12\" "
                      "fill=\"#444444\">", PLOT_LEFT);
    std::fprintf(out, "srate %s Hz, duration %s s, maxamp %s, frame_period %s s, fftlen %d, nframes %d",
                 float_text(header_float(h, HV_SRATE), a), float_text(header_float(h, HV_DURATION), b),
                 float_text(header_float(h, HV_MAXAMP), c), float_text(header_float(h, HV_FRAME_PERIOD), d),
                 header_int(h, HV_FFTLEN), header_int(h, HV_NFRAMES));
    if (options->has_range) {
        if (options->last < 0)
            std::fprintf(out, ", records %ld to the end", options->first);
        else
            std::fprintf(out, ", records %ld to %ld", options->first, options->last);
    }
    std::fprintf(out, "</text>\n");
}

// A small key of the levels at the top right: light and thin at
// LEVEL_FLOOR_DB and below, dark and wide at maxamp.
static void print_key(FILE *out)
{
    double x = PLOT_RIGHT - LEVELS * 22 - 70;
    std::fprintf(out, "<g font-family=\"sans-serif\" font-size=\"11\" fill=\"#444444\">\n");
    std::fprintf(out, "<text x=\"%.1f\" y=\"30\" text-anchor=\"end\">amplitude / maxamp</text>\n", x - 6);
    std::fprintf(out, "<text x=\"%.1f\" y=\"48\" text-anchor=\"end\">%g dB</text>\n", x - 2, LEVEL_FLOOR_DB);
    for (int level = 0; level < LEVELS; level++) {
        int r, g, b;
        double width, opacity;
        level_style(level, &r, &g, &b, &width, &opacity);
        double x1 = x + 22 * level;
        std::fprintf(out,
                     "<line x1=\"%.1f\" y1=\"44\" x2=\"%.1f\" y2=\"44\" stroke=\"#%02x%02x%02x\" "
                     "stroke-opacity=\"%.2f\" stroke-width=\"%.2f\"/>\n",
                     x1 + 2, x1 + 20, r, g, b, opacity, width);
    }
    std::fprintf(out, "<text x=\"%.1f\" y=\"48\">0 dB</text>\n</g>\n", x + 22 * LEVELS + 4);
}

// The time or record range shown, and the highest frequency drawn.
static void find_extent(const Picture *pic, double *t_lo, double *t_hi, double *f_hi)
{
    const std::vector<MqRecord> &records = *pic->records;
    long first = -1, last = -1;
    *f_hi = 0.0;
    for (size_t k = 0; k < records.size(); k++) {
        if (!record_in_range(pic->options, static_cast<long>(k)))
            continue;
        first = first < 0 ? static_cast<long>(k) : first;
        last = static_cast<long>(k);
        for (const MqPeak &p : records[k])
            if (drawable(p) && p.freq > *f_hi)
                *f_hi = p.freq;
    }
    if (first < 0)
        first = last = 0;
    *t_lo = first * pic->period;
    *t_hi = last * pic->period;
    if (!(*f_hi > 0.0))
        *f_hi = 1000.0;
}

static double amplitude_reference(const MqFile *file)
{
    double maxamp = header_float(&file->header, HV_MAXAMP);
    if (std::isfinite(maxamp) && maxamp > 0.0)
        return maxamp;
    double largest = 0.0;
    for (const MqRecord &record : file->records)
        for (const MqPeak &p : record)
            if (std::isfinite(p.amp) && std::fabs(p.amp) > largest)
                largest = std::fabs(p.amp);
    return largest > 0.0 ? largest : 1.0;
}

void write_svg(FILE *out, const MqFile *file, const DumpOptions *options, const char *name)
{
    Picture pic;
    pic.records = &file->records;
    pic.options = options;
    double period = header_float(&file->header, HV_FRAME_PERIOD);
    bool timed = std::isfinite(period) && period > 0.0;
    pic.period = timed ? period : 1.0;
    pic.amp_ref = amplitude_reference(file);
    double t_lo, t_hi, f_hi;
    find_extent(&pic, &t_lo, &t_hi, &f_hi);
    pic.x = nice_scale(t_lo, t_hi, 10, PLOT_LEFT, PLOT_RIGHT);
    pic.y = nice_scale(0.0, f_hi, 8, PLOT_BOTTOM, PLOT_TOP);
    draw_links(&pic);

    std::fprintf(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    std::fprintf(out,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
                 SVG_WIDTH, SVG_HEIGHT, SVG_WIDTH, SVG_HEIGHT);
    std::fprintf(out, "<title>");
    print_xml_text(out, name);
    std::fprintf(out, "</title>\n<rect width=\"100%%\" height=\"100%%\" fill=\"#ffffff\"/>\n");
    print_title(out, file, options, name);
    print_key(out);
    print_axes(out, &pic.x, &pic.y, timed ? "time (s)" : "record (no frame_period in the header)",
               "frequency (Hz)");
    std::fprintf(out, "<g fill=\"none\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n");
    for (int level = 0; level < LEVELS; level++) {
        if (pic.levels[level].data.empty())
            continue;
        int r, g, b;
        double width, opacity;
        level_style(level, &r, &g, &b, &width, &opacity);
        std::fprintf(out, "<path stroke=\"#%02x%02x%02x\" stroke-opacity=\"%.2f\" stroke-width=\"%.2f\" d=\"%s\"/>\n", r,
                     g, b, opacity, width, pic.levels[level].data.c_str());
    }
    std::fprintf(out, "</g>\n</svg>\n");
}

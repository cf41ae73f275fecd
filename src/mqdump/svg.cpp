// Drawing the tracks. A record k stands at time k * frame_period (at k when
// the header has no usable frame_period). Each link is a line from a peak to
// its continuation; its amplitude, the mean of the two ends relative to the
// header's maxamp, is put in one of a few level buckets by decibels, and each
// bucket is a single path. Successive links of one track at one level join
// into one run of the path.
//
// Two passes over the file: the survey finds the extent of the axes and the
// number of links to draw. When they are few enough, every link is drawn.
// Otherwise the picture shows what its pixels can: a track's links that end
// in one pixel column merge into one step to that column's last point, at the
// loudest level among them; what lies below the lowest level is left out; a
// step already drawn between the same two pixels at the same or a louder
// level is not drawn again. The drawing holds only the tracks of the records
// being walked and the path text, which a size limit bounds.
#include "mqdump/svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mqdump/markup_text.h"
#include "mqdump/number_text.h"
#include "mqdump/svg_axes.h"
#include "mqdump/tracks.h"

constexpr int SVG_WIDTH = 1200;
constexpr int SVG_HEIGHT = 720;
constexpr double PLOT_LEFT = 90, PLOT_RIGHT = 1170, PLOT_TOP = 70, PLOT_BOTTOM = 650;
constexpr int PLOT_COLUMNS = static_cast<int>(PLOT_RIGHT - PLOT_LEFT);
constexpr int LEVELS = 8;
constexpr double LEVEL_FLOOR_DB = -60.0;   // below: the lightest bucket, or left out in pixel steps
constexpr long SVG_WHOLE_LINKS = 250000;   // at most this many links: each one drawn
constexpr size_t SVG_PATH_TEXT_MAX = 6000000;   // bytes of path data at most

struct LevelPath {
    std::string data;
    double last_x = NAN, last_y = NAN;   // where the path's current run ends
};

// The run a track is drawing, and in pixel steps the vertices of its
// polyline: the last one drawn to, and the latest point in the column the
// track stands in.
struct Pen {
    long track = 0;        // 1-based, in the order of the tracks' first peaks; 0 before its first line
    bool open = false;
    int level = 0;
    double start_x = 0, start_y = 0, end_x = 0, end_y = 0;
    std::string body;
    bool started = false;
    int vertex_column = 0, column = 0;
    int vertex_y = 0, y = 0;
    int step_level = -1;   // loudest level of the links since the vertex, -1 for none
};

// A run that a track finished while every link is drawn.
struct TrackRun {
    long track;
    int level;
    double start_x, start_y, end_x, end_y;
    std::string body;
};

struct Picture {
    const DumpOptions *options;
    double period;        // seconds per record, or 1 when drawn by record number
    double amp_ref;       // amplitude of the darkest level
    bool pixel_steps;     // merge by pixel column instead of drawing every link
    AxisScale x, y;
    LevelPath levels[LEVELS];
    size_t path_text = 0;
    bool clipped = false;  // the size limit was reached
    std::unordered_map<uint64_t, int> drawn;   // steps ending in drawn_column, by pixels: level
    int drawn_column = -1;
    long tracks = 0;                   // tracks given a pen number so far
    std::vector<TrackRun> runs;        // when every link is drawn: the runs, to be joined by track
    double level_bounds[LEVELS + 1];   // amplitude relative to amp_ref where each level begins
    int column = 0, next_column = 0;   // pixel columns of the record walked and the next
};

// The level bucket of a relative amplitude by decibels: -1 below
// LEVEL_FLOOR_DB (and for no amplitude).
static int level_by_decibels(double relative)
{
    if (!(relative > 0.0))
        return -1;
    double position = (20.0 * std::log10(relative) - LEVEL_FLOOR_DB) / -LEVEL_FLOOR_DB;
    if (!(position < 1.0))
        return LEVELS - 1;
    return position < 0.0 ? -1 : static_cast<int>(position * LEVELS);
}

// Where each level begins, for level_or_below.
static void find_level_bounds(Picture *pic)
{
    for (int level = 0; level <= LEVELS; level++)
        pic->level_bounds[level] = std::pow(10.0, (LEVEL_FLOOR_DB - LEVEL_FLOOR_DB * level / LEVELS) / 20.0);
}

// The level bucket of amp, as level_by_decibels gives it: found among the
// levels' bounds, and by the decibels themselves only near a bound, where
// rounding might tell the two ways apart.
static int level_or_below(const Picture *pic, double amp)
{
    double relative = amp / pic->amp_ref;
    if (!(relative > 0.0))
        return -1;
    const double *bounds = pic->level_bounds;
    int level = -1;
    while (level < LEVELS && relative >= bounds[level + 1])
        level++;
    const double near = 1e-9;
    if ((level >= 0 && relative <= bounds[level] * (1 + near)) ||
        (level < LEVELS && relative >= bounds[level + 1] * (1 - near)))
        return level_by_decibels(relative);
    return level < LEVELS ? level : LEVELS - 1;
}

static double link_amp(const MqPeak &from, const MqPeak &to)
{
    return (std::fabs(static_cast<double>(from.amp)) + std::fabs(static_cast<double>(to.amp))) / 2;
}

// command, then x and y as "%ld %ld" writes them; the length.
static size_t pixel_pair(char *text, char command, long x, long y)
{
    char *at = text;
    *at++ = command;
    at = std::to_chars(at, text + 24, x).ptr;
    *at++ = ' ';
    at = std::to_chars(at, text + 47, y).ptr;
    return static_cast<size_t>(at - text);
}

// Appends a run to its level's path, joining it to the path's last run when
// it starts where that one ends.
static void put_run(Picture *pic, int level, double start_x, double start_y, double end_x, double end_y,
                    const std::string &body)
{
    LevelPath &path = pic->levels[level];
    if (!(start_x == path.last_x && start_y == path.last_y)) {
        char text[48];
        size_t length;
        if (pic->pixel_steps)
            length = pixel_pair(text, 'M', std::lround(start_x), std::lround(start_y));
        else
            length = static_cast<size_t>(std::snprintf(text, sizeof text, "M%.1f %.1f", start_x, start_y));
        path.data.append(text, length);
        pic->path_text += length;
    }
    path.data += body;
    path.last_x = end_x;
    path.last_y = end_y;
}

// Ends the pen's run. In pixel steps it goes to its path at once; when every
// link is drawn the runs are kept and put in track order at the end, so that
// each track's runs follow one another in its paths.
static void end_run(Picture *pic, Pen *pen)
{
    if (!pen->open)
        return;
    if (pic->pixel_steps)
        put_run(pic, pen->level, pen->start_x, pen->start_y, pen->end_x, pen->end_y, pen->body);
    else
        pic->runs.push_back({pen->track, pen->level, pen->start_x, pen->start_y, pen->end_x, pen->end_y,
                             std::move(pen->body)});
    pen->body.clear();
    pen->open = false;
}

static void put_track_runs(Picture *pic)
{
    std::stable_sort(pic->runs.begin(), pic->runs.end(),
                     [](const TrackRun &a, const TrackRun &b) { return a.track < b.track; });
    for (const TrackRun &run : pic->runs)
        put_run(pic, run.level, run.start_x, run.start_y, run.end_x, run.end_y, run.body);
    pic->runs.clear();
}

// A line at level from (x1, y1) to (x2, y2), continuing the pen's run when
// it starts where the run ends. Pixel steps, whose ends are whole pixels,
// are written relative to the point before, which keeps them short.
static void add_line(Picture *pic, Pen *pen, int level, double x1, double y1, double x2, double y2)
{
    if (pic->path_text >= SVG_PATH_TEXT_MAX) {
        pic->clipped = true;
        end_run(pic, pen);
        return;
    }
    if (!(pen->open && pen->level == level && pen->end_x == x1 && pen->end_y == y1)) {
        end_run(pic, pen);
        pen->open = true;
        pen->level = level;
        pen->start_x = x1;
        pen->start_y = y1;
    }
    char text[48];
    size_t length;
    if (pic->pixel_steps)
        length = pixel_pair(text, 'l', std::lround(x2 - x1), std::lround(y2 - y1));
    else
        length = static_cast<size_t>(std::snprintf(text, sizeof text, "L%.1f %.1f", x2, y2));
    pen->body.append(text, length);
    pic->path_text += length;
    pen->end_x = x2;
    pen->end_y = y2;
}

static double record_x(const Picture *pic, long k)
{
    return scale_pixel(&pic->x, static_cast<double>(k) * pic->period);
}

static int pixel_column(const Picture *pic, long k)
{
    long column = std::lround(std::floor(record_x(pic, k) - PLOT_LEFT));
    return static_cast<int>(column < 0 ? 0 : column >= PLOT_COLUMNS ? PLOT_COLUMNS - 1 : column);
}

static int pixel_row(const Picture *pic, float freq)
{
    return static_cast<int>(std::lround(scale_pixel(&pic->y, freq)));
}

// The step of a pen from its vertex to its column's latest point, unless it
// is below the lowest level or already drawn.
static void draw_step(Picture *pic, Pen *pen)
{
    if (pen->step_level < 0) {
        end_run(pic, pen);
        return;
    }
    uint64_t key = (((static_cast<uint64_t>(pen->vertex_column) << 16 | static_cast<uint16_t>(pen->vertex_y)) << 16 |
                     static_cast<uint16_t>(pen->column))
                    << 16) |
                   static_cast<uint16_t>(pen->y);
    auto found = pic->drawn.find(key);
    if (found != pic->drawn.end() && found->second >= pen->step_level) {
        end_run(pic, pen);
        return;
    }
    pic->drawn[key] = pen->step_level;
    add_line(pic, pen, pen->step_level, PLOT_LEFT + pen->vertex_column, pen->vertex_y, PLOT_LEFT + pen->column,
             pen->y);
}

// The link of record k from `from` to `to` in pixel steps: while the track
// stays in one column its latest point moves; when it leaves, the step to
// that point is drawn.
static void step_link(Picture *pic, Pen *pen, const MqPeak &from, const MqPeak &to)
{
    int level = level_or_below(pic, link_amp(from, to));
    if (!pen->started) {
        pen->started = true;
        pen->vertex_column = pen->column = pic->column;
        pen->vertex_y = pen->y = pixel_row(pic, from.freq);
        pen->step_level = -1;
    }
    int column = pic->next_column;
    if (column != pen->column) {
        if (pen->column != pen->vertex_column) {
            draw_step(pic, pen);
            pen->vertex_column = pen->column;
            pen->vertex_y = pen->y;
            pen->step_level = -1;
        } else {
            pen->vertex_y = pen->y;
        }
        pen->column = column;
    }
    pen->y = pixel_row(pic, to.freq);
    pen->step_level = level > pen->step_level ? level : pen->step_level;
}

// The track of the pen stops: its last step is drawn (in its first column
// alone when it never left it) and its run ends.
static void end_track(Picture *pic, Pen *pen)
{
    if (pen->started)
        draw_step(pic, pen);
    end_run(pic, pen);
    pen->started = false;
}

static void draw_link(Picture *pic, Pen *pen, long k, const MqPeak &from, const MqPeak &to)
{
    if (pic->pixel_steps) {
        step_link(pic, pen, from, to);
        return;
    }
    int level = level_or_below(pic, link_amp(from, to));
    add_line(pic, pen, level < 0 ? 0 : level, std::round(10 * record_x(pic, k)) / 10,
             std::round(10 * scale_pixel(&pic->y, from.freq)) / 10, std::round(10 * record_x(pic, k + 1)) / 10,
             std::round(10 * scale_pixel(&pic->y, to.freq)) / 10);
}

// Walks the records once: each track carries its pen along its followed
// links (mqdump/tracks.h), as the track numbering carries its number; a
// link into a peak that another link already reaches is drawn, and its
// track ends there.
static void draw_links(Picture *pic, RecordWalk *walk)
{
    std::vector<Pen> pens, next_pens;
    LinkFollow follow;
    while (walk_record(walk)) {
        long k = walk->k;
        if (pic->options->last >= 0 && k > pic->options->last)
            break;
        const MqRecord &record = walk->current;
        begin_following(&follow, walk);
        pens.swap(next_pens);
        pens.resize(record.size());
        next_pens.resize(static_cast<size_t>(follow.next_count));
        for (Pen &pen : next_pens)
            pen = Pen();
        if (pic->pixel_steps) {
            pic->column = pixel_column(pic, k);
            pic->next_column = pixel_column(pic, k + 1);
            if (pic->column != pic->drawn_column) {
                pic->drawn.clear();
                pic->drawn_column = pic->column;
            }
        }
        bool shown = record_in_range(pic->options, k) && record_in_range(pic->options, k + 1);
        uint32_t *reached = follow.next_reached_by.data();
        for (size_t i = 0; i < record.size(); i++) {
            Pen &pen = pens[i];
            if (pen.track == 0)
                pen.track = ++pic->tracks;
            long next = linked_position(walk, i);
            if (next < 0) {
                end_track(pic, &pen);
                continue;
            }
            size_t j = static_cast<size_t>(next);
            if (shown && plot_drawable(record[i]) && plot_drawable(walk->next[j]))
                draw_link(pic, &pen, k, record[i], walk->next[j]);
            else
                end_track(pic, &pen);
            if (follow_link(reached, follow.next_count, i, record[i].link) < 0)
                end_track(pic, &pen);
            else
                next_pens[j] = std::move(pen);
        }
    }
    for (Pen &pen : next_pens)
        end_track(pic, &pen);
    put_track_runs(pic);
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

static void print_title(FILE *out, const AnalysisHeader *h, const DumpOptions *options, const char *name)
{
    char a[NUMBER_TEXT_SIZE], b[NUMBER_TEXT_SIZE], c[NUMBER_TEXT_SIZE], d[NUMBER_TEXT_SIZE];
    std::fprintf(out, "<text x=\"%.1f\" y=\"26\" font-family=\"sans-serif\" font-size=\"16\" "
                      "font-weight=\"bold\" fill=\"#222222\">", PLOT_LEFT);
    print_markup_text(out, name);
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
// LEVEL_FLOOR_DB and below, dark and wide at the reference, maxamp or,
// in a header without one, the largest amplitude.
static void print_key(FILE *out, const AnalysisHeader *header)
{
    const double maxamp = header_float(header, HV_MAXAMP);
    const char *reference = std::isfinite(maxamp) && maxamp > 0.0 ? "maxamp" : "largest amplitude";
    double x = PLOT_RIGHT - LEVELS * 22 - 70;
    std::fprintf(out, "<g font-family=\"sans-serif\" font-size=\"11\" fill=\"#444444\">\n");
    std::fprintf(out, "<text x=\"%.1f\" y=\"30\" text-anchor=\"end\">amplitude / %s</text>\n", x - 6, reference);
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

void write_svg(FILE *out, RecordWalk *walk, const PlotSurvey *survey, const DumpOptions *options, const char *name)
{
    const AnalysisHeader *header = &walk->reader.header;
    Picture pic;
    pic.options = options;
    double period = header_float(header, HV_FRAME_PERIOD);
    bool timed = std::isfinite(period) && period > 0.0;
    pic.period = timed ? period : 1.0;
    pic.amp_ref = plot_amp_reference(header, survey);
    find_level_bounds(&pic);
    pic.pixel_steps = survey->drawable_links > SVG_WHOLE_LINKS;
    long first = survey->first < 0 ? 0 : survey->first, last = survey->first < 0 ? 0 : survey->last;
    double f_hi = survey->highest_freq > 0.0 ? survey->highest_freq : 1000.0;
    pic.x = nice_scale(first * pic.period, last * pic.period, 10, PLOT_LEFT, PLOT_RIGHT);
    pic.y = nice_scale(0.0, f_hi, 8, PLOT_BOTTOM, PLOT_TOP);
    draw_links(&pic, walk);

    std::fprintf(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    std::fprintf(out,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
                 SVG_WIDTH, SVG_HEIGHT, SVG_WIDTH, SVG_HEIGHT);
    std::fprintf(out, "<title>");
    print_markup_text(out, name);
    std::fprintf(out, "</title>\n<rect width=\"100%%\" height=\"100%%\" fill=\"#ffffff\"/>\n");
    print_title(out, header, options, name);
    print_key(out, header);
    print_axes(out, &pic.x, &pic.y, timed ? "time (s)" : "record (no frame_period in the header)",
               "frequency (Hz)");
    if (pic.pixel_steps || pic.clipped) {
        std::fprintf(out, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"end\" font-family=\"sans-serif\" font-size=\"10\" "
                          "fill=\"#666666\">%ld links%s%s</text>\n",
                     PLOT_RIGHT, SVG_HEIGHT - 8, survey->drawable_links,
                     pic.pixel_steps ? ", merged within each pixel column, those below the lowest level left out" : "",
                     pic.clipped ? "; drawing stopped at the size limit" : "");
    }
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

// Writing the --html page. The template (src/mqdump/html/page.html) names
// the places of the title, style, data and script as @TITLE@, @STYLE@,
// @SUMMARY@, @DATA@ and @SCRIPT@; the rest of it is copied as it is. The
// data is one JSON object whose arrays are base64 text of little-endian
// numbers; '<' never appears in it, so it cannot end its script element.
#include "mqdump/html_page.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mqdump/html_assets.h"
#include "mqdump/html_peaks.h"
#include "mqdump/html_pyramid.h"
#include "mqdump/html_sound.h"
#include "mqdump/json_out.h"
#include "mqdump/markup_text.h"
#include "mqdump/tracks.h"

// The levels' bytes as base64 text, with room to spare for the script, the
// style and the --json document.
static_assert(PYRAMID_BYTES_MAX / 3 * 4 + 1000000 < static_cast<size_t>(HTML_PAGE_BYTES_MAX),
              "the pyramid fits the page");
// So do every peak's six arrays at their bounds, with an underlay.
static_assert((HTML_WHOLE_PEAKS * 18 + HTML_WHOLE_RECORDS * 2 + UNDERLAY_BYTES_MAX) / 3 * 4 + 1000000 < HTML_PAGE_BYTES_MAX,
              "every peak fits the page");

// The 5 percent of headroom keeps the highest peak off the top edge: 4000 Hz gives 4200. With no
// positive frequency found it falls back to 1000, so that code dividing by this height never meets
// zero.
double html_view_top(const PlotSurvey *survey)
{
    return survey->highest_freq > 0 ? survey->highest_freq * 1.05 : 1000.0;
}


bool html_holds_every_peak(const PlotSurvey *survey)
{
    // A negative first means that no record is shown. Otherwise both ends count: first 10 and last
    // 19 make 10 records.
    long records = survey->first < 0 ? 0 : survey->last - survey->first + 1;
    // All three bounds must hold together. The static_assert above relies on the limits for peaks
    // and records, so a change to either must still pass it.
    return survey->links <= HTML_WHOLE_LINKS && survey->peaks <= HTML_WHOLE_PEAKS && records <= HTML_WHOLE_RECORDS;
}

// JSON text with every '<' written as \u003c, which can only stand inside
// its strings: the document then reads the same inside a script element.
static std::string script_safe(const std::string &json)
{
    std::string safe;
    // Only a starting size: each '<' grows to six characters, and the string then extends itself.
    safe.reserve(json.size());
    for (char c : json) {
        if (c == '<')
            safe += "\\u003c";
        else
            safe += c;
    }
    return safe;
}

// Captures the summary in a memory stream and passes it through script_safe, so write_html_page
// can copy it into the page unchanged.
std::string html_summary(const char *name, const MqReader *reader, const MqStats *stats,
                         const std::string &records_end)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *memory = open_memstream(&text, &size);
    // Without a stream the page still gets a valid, empty JSON object.
    if (memory == nullptr)
        return "{}";
    print_json_summary(memory, name, reader, stats, records_end);
    // The stream must be closed before text and size are read: open_memstream settles them only on
    // a flush or close. The buffer then belongs to this function, which frees it once json holds a
    // copy.
    std::fclose(memory);
    std::string json(text, size);
    std::free(text);
    return script_safe(json);
}

// A number for the data: finite, with the digits a float32 needs.
static void print_number(FILE *out, const char *key, double value)
{
    // The member ends with a comma, so the enclosing object must close with a member that has
    // none, such as "end":0. JSON has no spelling for infinity or NaN, hence the 0.
    std::fprintf(out, "\"%s\":%.9g,", key, std::isfinite(value) ? value : 0.0);
}

// The base64 alphabet holds no quote or backslash, so the text needs no escaping. As in
// print_number, a comma follows the member.
static void print_array(FILE *out, const char *key, const PageBytes &bytes)
{
    std::fprintf(out, "\"%s\":\"", key);
    write_base64(out, bytes);
    std::fputs("\",", out);
}

// The records of the range, walked from the file's start so that the tracks
// are numbered as --csv numbers them.
static void gather_peaks(RecordWalk *walk, const DumpOptions *options, PagePeaks *peaks, Pyramid *pyramid)
{
    // The numbering lives for one walk only and starts from nothing, so the walk must not have
    // been advanced before.
    TrackNumbers tracks;
    while (walk_numbered_in_range(walk, options, &tracks)) {
        long k = walk->k;
        // Exactly one of peaks and pyramid is expected to be non-null. The pyramid also needs to
        // know whether the next record exists and is in range, because a track must stop at the
        // last record shown.
        if (peaks != nullptr)
            add_record_peaks(peaks, walk, &tracks);
        else
            add_pyramid_record(pyramid, walk, walk->has_next && record_in_range(options, k + 1), &tracks);
    }
    // Pens may still hold a step that is not yet written, so this has to come before print_pyramid
    // reads the levels.
    if (pyramid != nullptr)
        end_pyramid(pyramid);
}

// The underlay's share of the pyramid's bytes: those of its cells.
static size_t underlay_bytes(const Underlay *underlay)
{
    // Without an underlay this stays 0, and the pyramid keeps its full allowance when print_data
    // subtracts it.
    size_t bytes = 0;
    if (underlay != nullptr)
        for (const UnderlayLevel &level : underlay->levels)
            bytes += level.cells.size();
    return bytes;
}

static void print_underlay(FILE *out, const Underlay *underlay)
{
    std::fputs("\"underlay\":{", out);
    print_number(out, "rate", underlay->rate);
    print_number(out, "top", underlay->top);
    print_number(out, "frames", static_cast<double>(underlay->frames));
    std::fprintf(out, "\"rows\":%ld,\"levels\":[", UNDERLAY_ROWS);
    bool first = true;
    for (const UnderlayLevel &level : underlay->levels) {
        std::fputs(first ? "{" : ",{", out);
        first = false;
        print_array(out, "cells", level.cells);
        // Written by hand rather than with print_number, because the object's last member may not
        // be followed by a comma.
        std::fprintf(out, "\"recordsPerColumn\":%ld}", level.records_per_column);
    }
    std::fputs("]},", out);
}

static void print_pyramid(FILE *out, const Pyramid *pyramid)
{
    // begin_pyramid leaves seed_every at 0 unless the records shown start the file, and the whole
    // "seeds" member is then absent.
    if (pyramid->seed_every > 0) {
        std::fprintf(out, "\"seeds\":{\"every\":%ld,\"offsets\":[", pyramid->seed_every);
        // %.0f writes an offset with all its digits, where print_number would round after nine:
        // 1234567891 stays as it is.
        for (size_t i = 0; i < pyramid->seed_offsets.size(); i++)
            std::fprintf(out, "%s%.0f", i == 0 ? "" : ",", pyramid->seed_offsets[i]);
        std::fputs("],", out);
        print_array(out, "counts", pyramid->seed_counts);
        print_array(out, "tracks", pyramid->seed_tracks);
        // By now offset has moved past each record added, so it is the byte just after the last of
        // them.
        print_number(out, "fileBytes", static_cast<double>(pyramid->offset));
        std::fputs("\"end\":0},", out);
    }
    print_number(out, "freqScale", pyramid->freq_scale);
    print_number(out, "droppedLevels", pyramid->dropped);
    print_number(out, "finestDropped", static_cast<double>(pyramid->finest_dropped));
    print_number(out, "clippedAt", static_cast<double>(pyramid->clipped_at));
    PageBytes peaks, links;
    // Both vectors were given the same length by begin_pyramid, so one index serves them.
    for (size_t c = 0; c < pyramid->column_peaks.size(); c++) {
        put_u32(&peaks, pyramid->column_peaks[c]);
        put_u32(&links, pyramid->column_links[c]);
    }
    print_array(out, "columnPeaks", peaks);
    print_array(out, "columnLinks", links);
    std::fputs("\"levels\":[", out);
    bool first = true;
    for (const PyramidLevel &level : pyramid->levels) {
        std::fputs(first ? "{" : ",{", out);
        first = false;
        // The counts are copied through put_u32 rather than written from memory, which keeps them
        // little-endian on every machine.
        PageBytes counts;
        counts.reserve(level.counts.size() * 4);
        for (uint32_t c : level.counts)
            put_u32(&counts, c);
        print_array(out, "counts", counts);
        print_array(out, "freq", level.freq);
        print_array(out, "track", level.track);
        print_array(out, "info", level.info);
        std::fprintf(out, "\"recordsPerColumn\":%ld}", level.records_per_column);
    }
    std::fputs("],", out);
}

// The sound itself, where the room the page has left holds it (the script
// and the template's end still to come), or why it is left out.
static void print_sound(FILE *out, const char *path, double t0, double t1)
{
    // What has been written so far is measured from the stream's position. If the stream cannot
    // tell it, the room becomes 0.
    long written = std::ftell(out);
    long left = written < 0 ? 0 : HTML_PAGE_BYTES_MAX - written - static_cast<long>(html_page_script_size) - 8192;
    // Base64 turns 3 bytes into 4 characters, so three quarters of the space is usable. Dividing
    // first rounds down to whole groups: 1000003 characters left give 750000 bytes.
    size_t room = left > 0 ? static_cast<size_t>(left) / 4 * 3 : 0;
    PageSound sound;
    make_page_sound(path, t0, t1, room, &sound);
    std::fputs("\"source\":{", out);
    print_number(out, "seconds", sound.seconds);
    if (sound.held) {
        print_number(out, "rate", sound.rate);
        print_number(out, "step", static_cast<double>(sound.step));
        print_number(out, "start", sound.start);
        print_array(out, "samples", sound.samples);
    } else {
        // When the sound is left out, the page receives the room there was and the bytes the last
        // step tried would have needed.
        print_number(out, "room", static_cast<double>(room));
        print_number(out, "wanted", static_cast<double>(sound.bytes_wanted));
    }
    std::fprintf(out, "\"held\":%s},", sound.held ? "true" : "false");
}

static void print_bytes(FILE *out, const unsigned char *bytes, size_t size)
{
    std::fwrite(bytes, 1, size, out);
}

// The header's bytes as the file holds them, from which the page writes the
// edited file's header.
static void print_header_bytes(FILE *out, const AnalysisHeader *header)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *memory = open_memstream(&text, &size);
    if (memory == nullptr)
        return;
    AnalysisHeader copy = *header;   // its values are swapped in place while written
    int written = write_analysis_header(memory, &copy);
    std::fclose(memory);
    // Zero counts as success. After a failure the "header" member is simply missing, and the
    // object stays valid because each member brings its own comma.
    if (written == 0) {
        PageBytes bytes(text, text + size);
        print_array(out, "header", bytes);
    }
    std::free(text);
}

// Writes the object in a single pass over the records. The form chosen here decides which arrays
// follow, so the page must read "form" before it looks for them.
static void print_data(FILE *out, RecordWalk *walk, const PlotSurvey *survey, const DumpOptions *options,
                       const Underlay *underlay)
{
    const AnalysisHeader *header = &walk->reader.header;
    double period = header_float(header, HV_FRAME_PERIOD);
    // A frame period that is zero, negative or not finite gives no time scale. The page is then
    // told so and receives 1.0 as the period.
    bool timed = std::isfinite(period) && period > 0.0;
    bool whole = html_holds_every_peak(survey);
    // An empty range becomes first 0 with 0 records, so that no negative index reaches the page or
    // begin_pyramid.
    long first = survey->first < 0 ? 0 : survey->first;
    long shown = survey->first < 0 ? 0 : survey->last - survey->first + 1;
    // One reference serves both the page and the pyramid's amplitude codes; with two, the same
    // peak would have different levels in the two forms.
    double amp_ref = plot_amp_reference(header, survey);
    std::fputc('{', out);
    std::fprintf(out, "\"form\":\"%s\",\"timed\":%s,\"ranged\":%s,", whole ? "peaks" : "pyramid",
                 timed ? "true" : "false", options->has_range ? "true" : "false");
    print_number(out, "period", timed ? period : 1.0);
    print_number(out, "srate", header_float(header, HV_SRATE));
    print_number(out, "ampRef", amp_ref);
    print_number(out, "first", static_cast<double>(first));
    print_number(out, "records", static_cast<double>(shown));
    print_number(out, "peaks", static_cast<double>(survey->peaks));
    print_number(out, "links", static_cast<double>(survey->links));
    print_number(out, "highestFreq", survey->highest_freq);
    print_number(out, "wholeLinks", HTML_WHOLE_LINKS);
    print_number(out, "wholePeaks", HTML_WHOLE_PEAKS);
    print_number(out, "wholeRecords", HTML_WHOLE_RECORDS);
    if (whole) {
        PagePeaks peaks;
        gather_peaks(walk, options, &peaks, nullptr);
        print_array(out, "counts", peaks.counts);
        print_array(out, "amp", peaks.amp);
        print_array(out, "freq", peaks.freq);
        print_array(out, "phase", peaks.phase);
        print_array(out, "link", peaks.link);
        print_array(out, "track", peaks.track);
        print_header_bytes(out, header);
    } else {
        Pyramid pyramid;
        // The underlay's cells come out of the pyramid's allowance, so the two together stay
        // within PYRAMID_BYTES_MAX.
        begin_pyramid(&pyramid, first, shown, amp_ref, survey->highest_freq,
                      PYRAMID_BYTES_MAX - underlay_bytes(underlay),
                      walk->reader.header_length, survey->peaks);
        gather_peaks(walk, options, nullptr, &pyramid);
        print_pyramid(out, &pyramid);
        if (pyramid.seed_every > 0)
            print_header_bytes(out, header);
    }
    // The sound comes after the other arrays because print_sound measures the room left by what is
    // already written. Its end is the start of the record after the last: first 100, 50 records
    // and a period of 0.01 give 1.0 to 1.5 seconds.
    if (underlay != nullptr) {
        print_underlay(out, underlay);
        print_sound(out, options->sound_path, static_cast<double>(first) * period,
                    static_cast<double>(first + shown) * period);
    }
    std::fputs("\"end\":0}", out);
}


// Copies the template up to each mark and puts the mark's content in its place. Inserted text is
// not searched for marks, so an '@' in the style or script does no harm. The walk is used up by
// @DATA@ and not rewound here, so the template can name that mark only once.
void write_html_page(FILE *out, RecordWalk *walk, const PlotSurvey *survey, const DumpOptions *options,
                     const char *name, const std::string &summary, const Underlay *underlay)
{
    const char *page = reinterpret_cast<const char *>(html_page_template);
    const char *end = page + html_page_template_size;
    while (page < end) {
        // The search is bounded by the size, since the template is a byte array that need not end
        // in a zero.
        const char *mark = static_cast<const char *>(std::memchr(page, '@', static_cast<size_t>(end - page)));
        if (mark == nullptr) {
            print_bytes(out, reinterpret_cast<const unsigned char *>(page), static_cast<size_t>(end - page));
            break;
        }
        print_bytes(out, reinterpret_cast<const unsigned char *>(page), static_cast<size_t>(mark - page));
        const char *close = static_cast<const char *>(std::memchr(mark + 1, '@', static_cast<size_t>(end - mark - 1)));
        // A lone '@' with no partner gives an empty word, which falls through to the last branch
        // and is copied as it is.
        std::string word = close == nullptr ? std::string() : std::string(mark + 1, close);
        if (word == "TITLE")
            print_markup_text(out, name);
        else if (word == "STYLE")
            print_bytes(out, html_page_style, html_page_style_size);
        else if (word == "SUMMARY")
            std::fputs(summary.c_str(), out);
        else if (word == "DATA")
            print_data(out, walk, survey, options, underlay);
        else if (word == "SCRIPT")
            print_bytes(out, html_page_script, html_page_script_size);
        else {
            // Only the '@' itself is written, and the search resumes right behind it, because the
            // closing '@' may open a real mark. In "a@b @TITLE@" the first word is "b ", yet TITLE
            // is still found.
            std::fputc('@', out);
            page = mark + 1;
            continue;
        }
        page = close + 1;
    }
}

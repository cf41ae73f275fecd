// Building the pyramid in one pass over the records: every level carries a
// pen along each track's links, as the track numbering carries its number.
#include "mqdump/html_pyramid.h"

#include <cmath>

#include "mqdump/plot_survey.h"

// Code 0 stands for this level. At 4 codes per dB, the top code 255 is reached at +3.75 dB.
constexpr double PYRAMID_FLOOR_DB = -60.0;

// Must agree with put_step, which adds 10 bytes per step to the running total: 4 of freq, 4 of
// track and 2 of info. add_pyramid_record subtracts this figure when it drops a level.
static size_t level_bytes(const PyramidLevel &level)
{
    return level.counts.size() * 4 + level.freq.size() + level.track.size() + level.info.size();
}

void begin_pyramid(Pyramid *pyramid, long first, long records, double amp_ref, double highest_freq,
                   size_t bytes_max, long header_length, long peaks)
{
    if (first == 0 && records > 0) {
        // Seeds far enough apart for the mean record's peaks to fit their share.
        double each = static_cast<double>(peaks) / static_cast<double>(records) * 4 + 12;
        // The spacing doubles until the estimate fits. With 1000000 records of 50 peaks a seed
        // takes 212 bytes: at 256 records apart that is about 828000 bytes, too many, and at 512
        // about 414000, which fits.
        long every = SEED_EVERY_MIN;
        while ((static_cast<double>(records) / static_cast<double>(every) + 1) * each > static_cast<double>(SEED_BYTES_MAX))
            every *= 2;
        pyramid->seed_every = every;
        pyramid->offset = header_length;
        // The seeds' full share is set aside, even if they turn out smaller.
        bytes_max -= SEED_BYTES_MAX;
    }
    pyramid->bytes_max = bytes_max;
    pyramid->first = first;
    pyramid->records = records;
    pyramid->amp_ref = amp_ref;
    // The highest frequency maps to 65535, the largest uint16. The 1.0 avoids a division by zero
    // in freq_code.
    pyramid->freq_scale = highest_freq > 0.0 ? highest_freq / 65535.0 : 1.0;
    // Finds the smallest power of two that gives at most PYRAMID_COLUMNS columns: 100000 records
    // need 128 per column, which makes 782.
    long coarsest = 1;
    while ((records + coarsest - 1) / coarsest > PYRAMID_COLUMNS)
        coarsest *= 2;
    for (long per = coarsest; per >= 1; per /= 2) {
        long columns = (records + per - 1) / per;
        // The column counts alone may take no more than half the bytes, which leaves the rest for
        // steps. The coarsest level is kept regardless, since other code reads it.
        if (pyramid->bytes + static_cast<size_t>(columns) * 4 > pyramid->bytes_max / 2 && !pyramid->levels.empty()) {
            pyramid->finest_dropped = per;
            // This level and each finer one count as dropped: stopping at 4 records per column
            // drops 4, 2 and 1, so three.
            for (long p = per; p >= 1; p /= 2)
                pyramid->dropped++;
            break;
        }
        PyramidLevel level;
        level.records_per_column = per;
        level.counts.assign(static_cast<size_t>(columns), 0);
        pyramid->bytes += level_bytes(level);
        pyramid->levels.push_back(std::move(level));
    }
    size_t coarse_columns = static_cast<size_t>((records + coarsest - 1) / coarsest);
    pyramid->column_peaks.assign(coarse_columns, 0);
    pyramid->column_links.assign(coarse_columns, 0);
}

// The amplitude code of a link: its ends' mean amplitude in quarter
// decibels above PYRAMID_FLOOR_DB, -1 below it.
static int link_amp_code(const MqPeak &from, const MqPeak &to, double ref)
{
    double amp = (std::fabs(static_cast<double>(from.amp)) + std::fabs(static_cast<double>(to.amp))) / 2;
    double relative = amp / ref;
    // Written as a negation so that NaN also ends up here, as does silence, whose logarithm is not
    // finite.
    if (!(relative > 0.0))
        return -1;
    double db = 20.0 * std::log10(relative);
    if (!(db >= PYRAMID_FLOOR_DB))
        return db > 0.0 ? 255 : -1;
    // A tenth of the reference is -20 dB, which is 40 dB above the floor and gives code 160.
    // Louder links are capped at 255 to fit one byte.
    double code = std::round((db - PYRAMID_FLOOR_DB) * 4);
    return code > 255 ? 255 : static_cast<int>(code);
}

static uint16_t freq_code(const Pyramid *pyramid, float freq)
{
    double q = std::round(freq / pyramid->freq_scale);
    // The clamp comes before the cast, since converting an out-of-range double to uint16_t is
    // undefined.
    return static_cast<uint16_t>(q < 0 ? 0 : q > 65535 ? 65535 : q);
}

static void put_step(Pyramid *pyramid, PyramidLevel *level, const PyramidPen *pen)
{
    // A code of -1 means that every link merged into the step was below the floor. After clipping
    // nothing more is added, so the total stops growing.
    if (pen->amp_code < 0 || pyramid->clipped)
        return;
    level->counts[static_cast<size_t>(pen->column)]++;
    put_u16(&level->freq, pen->vertex_freq);
    put_u16(&level->freq, pen->freq);
    put_i32(&level->track, static_cast<int32_t>(pen->track));
    put_u8(&level->info, static_cast<unsigned>(pen->amp_code));
    // The flag is 1 only for a pen that ended in the column where it started; otherwise the step
    // begins at a vertex in an earlier column.
    put_u8(&level->info, pen->vertex_column == pen->column ? 1 : 0);
    pyramid->bytes += 10;
}

// Safe to call on a pen that never started. Clearing started lets a later link of the same track
// begin a new line with a fresh vertex.
static void end_pen(Pyramid *pyramid, PyramidLevel *level, PyramidPen *pen)
{
    if (pen->started)
        put_step(pyramid, level, pen);
    pen->started = false;
}

// The link of record k from `from` to `to`: while the track stays in one
// column its latest point moves; when it leaves, the step to that point is
// drawn.
static void pen_link(Pyramid *pyramid, PyramidLevel *level, PyramidPen *pen, long k, const MqPeak &from,
                     const MqPeak &to)
{
    long column = (k - pyramid->first) / level->records_per_column;
    long next_column = (k + 1 - pyramid->first) / level->records_per_column;
    if (!pen->started) {
        pen->started = true;
        pen->vertex_column = pen->column = column;
        pen->vertex_freq = pen->freq = freq_code(pyramid, from.freq);
        pen->amp_code = -1;
    }
    // With 4 records per column, a track from record 2 crosses at link 3 to 4 and only moves its
    // vertex to record 3, as no step exists yet. At link 7 to 8 it writes the step from record 3
    // to record 7, and record 7 becomes the vertex.
    if (next_column != pen->column) {
        if (pen->column != pen->vertex_column) {
            put_step(pyramid, level, pen);
            pen->vertex_column = pen->column;
            pen->vertex_freq = pen->freq;
            pen->amp_code = -1;
        } else {
            pen->vertex_freq = pen->freq;
        }
        pen->column = next_column;
    }
    pen->freq = freq_code(pyramid, to.freq);
    int code = link_amp_code(from, to, pyramid->amp_ref);
    // Taken after the crossing above has reset the code, so the link that enters a column counts
    // towards that column's step.
    pen->amp_code = code > pen->amp_code ? code : pen->amp_code;
}

static void add_level_record(Pyramid *pyramid, PyramidLevel *level, const RecordWalk *walk, bool next_shown,
                             const TrackNumbers *tracks)
{
    const MqRecord &record = walk->current;
    // The pens handed on by the previous record now line up with this record's peaks. The swap
    // must come before next_pens is refilled.
    level->pens.swap(level->next_pens);
    level->pens.resize(record.size());
    size_t following = walk->has_next ? walk->next.size() : 0;
    level->next_pens.assign(following, PyramidPen());
    pyramid->claimed.assign(following, 0);
    for (size_t i = 0; i < record.size(); i++) {
        PyramidPen &pen = level->pens[i];
        pen.track = tracks->id[i];
        long next = linked_position(walk, i);
        // A link that leads out of the records shown is not drawn, so the track's pending step is
        // written now.
        if (next < 0 || !next_shown) {
            end_pen(pyramid, level, &pen);
            continue;
        }
        size_t j = static_cast<size_t>(next);
        if (plot_drawable(record[i]) && plot_drawable(walk->next[j]))
            pen_link(pyramid, level, &pen, walk->k, record[i], walk->next[j]);
        else
            end_pen(pyramid, level, &pen);
        // When two peaks link to the same next peak, the first one carries its pen on. A later one
        // still draws its link, then ends there.
        if (pyramid->claimed[j]) {
            end_pen(pyramid, level, &pen);
        } else {
            pyramid->claimed[j] = 1;
            level->next_pens[j] = pen;
        }
    }
}

// Counts the record's peaks and links into its coarsest column.
static void count_record(Pyramid *pyramid, const RecordWalk *walk, bool next_shown)
{
    if (pyramid->levels.empty())
        return;
    size_t column = static_cast<size_t>((walk->k - pyramid->first) / pyramid->levels.front().records_per_column);
    // Guards the array if a record past the announced count is added.
    if (column >= pyramid->column_peaks.size())
        return;
    const MqRecord &record = walk->current;
    pyramid->column_peaks[column] += static_cast<uint32_t>(record.size());
    // A link ends in the next record, so it counts only when that record is shown too.
    if (!next_shown)
        return;
    for (size_t i = 0; i < record.size(); i++)
        if (linked_position(walk, i) >= 0)
            pyramid->column_links[column]++;
}

// The walk's current record as a seed, where it is one and its peaks fit.
static void seed_record(Pyramid *pyramid, const RecordWalk *walk, const TrackNumbers *tracks)
{
    size_t n = walk->current.size();
    long k = walk->k - pyramid->first;
    // The last condition keeps seed i at record i times seed_every: once a seed has been skipped
    // for lack of room, the later ones are skipped as well.
    if (k % pyramid->seed_every == 0 &&
        pyramid->seed_counts.size() + pyramid->seed_tracks.size() + 8 + n * 4 <= SEED_BYTES_MAX &&
        pyramid->seed_offsets.size() == static_cast<size_t>(k / pyramid->seed_every)) {
        pyramid->seed_offsets.push_back(static_cast<double>(pyramid->offset));
        put_u32(&pyramid->seed_counts, static_cast<uint32_t>(tracks->count));
        put_u32(&pyramid->seed_counts, static_cast<uint32_t>(n));
        for (size_t i = 0; i < n; i++)
            put_i32(&pyramid->seed_tracks, static_cast<int32_t>(tracks->id[i]));
    }
    // Runs for each record, seed or not, or later offsets would be wrong. A record takes 2 bytes
    // and 14 per peak, so one with 3 peaks takes 44.
    pyramid->offset += 2 + 14 * static_cast<long>(n);
}

void add_pyramid_record(Pyramid *pyramid, const RecordWalk *walk, bool next_shown, const TrackNumbers *tracks)
{
    count_record(pyramid, walk, next_shown);
    if (pyramid->seed_every > 0)
        seed_record(pyramid, walk, tracks);
    for (PyramidLevel &level : pyramid->levels)
        add_level_record(pyramid, &level, walk, next_shown, tracks);
    // Levels go only after each has received the record, finest first, until the total fits or one
    // is left. The limit can thus be passed briefly by one record's steps.
    while (pyramid->bytes > pyramid->bytes_max && pyramid->levels.size() > 1) {
        pyramid->bytes -= level_bytes(pyramid->levels.back());
        pyramid->finest_dropped = pyramid->levels.back().records_per_column;
        pyramid->levels.pop_back();
        pyramid->dropped++;
    }
    // Only the coarsest level remains here. The flag makes put_step stop, and clipped_at keeps the
    // first record where that happened.
    if (pyramid->bytes > pyramid->bytes_max && !pyramid->clipped) {
        pyramid->clipped = true;
        pyramid->clipped_at = walk->k;
    }
}

// The pens still going are in next_pens, where the last record handed them on. Clearing both lists
// afterwards means a second call adds nothing.
void end_pyramid(Pyramid *pyramid)
{
    for (PyramidLevel &level : pyramid->levels) {
        for (PyramidPen &pen : level.next_pens)
            end_pen(pyramid, &level, &pen);
        level.pens.clear();
        level.next_pens.clear();
    }
}

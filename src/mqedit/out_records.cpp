// Merging, numbering and writing the records. An added peak goes before the
// first kept peak of a higher frequency, after those of its own, as the
// converter places its deaths; added peaks among themselves go by frequency
// in the order they came.
#include "mqedit/out_records.h"

#include <algorithm>

#include "byte_order/byte_order.h"

// Keeps a short queue of records in output order and writes each from the front once its links can
// be numbered. The caller opens a record, fills its kept and added peaks, calls merge_record to
// fix their positions, then write_ready_records. A link needs positions in the following record,
// so a record waits until its successor is merged too. Figures are gathered even when out is null
// and nothing is written. This call must come first, because frame points into buffer, which must
// not be resized afterwards.
void begin_out_writer(OutWriter *writer, FILE *out)
{
    writer->out = out;
    writer->buffer.resize(MQ_MAX_PEAKS * MQ_PEAK_RECORD_SIZE);
    writer->frame = {out, writer->buffer.data(), host_needs_swap()};
}

// The pointer survives records being added at either end, as a deque keeps references then, but
// not the record's own removal.
OutRecord *open_record(OutWriter *writer, long k)
{
    for (OutRecord &r : writer->open)
        if (r.k == k)
            return &r;
    return nullptr;
}

// A record for k, with the vectors of the last one written.
static OutRecord fresh_record(OutWriter *writer, long k)
{
    OutRecord r;
    // Swapping takes over the spare's storage, which saves allocating for each record.
    r.kept.swap(writer->spare.kept);
    r.added.swap(writer->spare.added);
    r.kept_at.swap(writer->spare.kept_at);
    r.added_at.swap(writer->spare.added_at);
    // Old peaks can remain in kept, so only kept_count tells how many are valid; kept.size() does
    // not.
    r.kept_count = 0;
    r.added.clear();
    r.k = k;
    return r;
}

// Queue order is file order, so records must be added in the order they are to be written.
OutRecord *add_record(OutWriter *writer, long k)
{
    writer->open.push_back(fresh_record(writer, k));
    return &writer->open.back();
}

OutRecord *add_record_before(OutWriter *writer, long k)
{
    writer->open.push_front(fresh_record(writer, k));
    return &writer->open.front();
}

// Calling it again, or for a record that is not open, does nothing.
void merge_record(OutWriter *writer, long k)
{
    OutRecord *r = open_record(writer, k);
    if (r == nullptr || r->merged)
        return;
    r->merged = true;
    // The position vectors are not filled in this case, so in_order must be tested before they are
    // read.
    if (r->added.empty()) {
        r->in_order = true;
        return;
    }
    std::vector<uint32_t> &order = writer->order;
    order.resize(r->added.size());
    for (uint32_t j = 0; j < order.size(); j++)
        order[j] = j;
    // Indices are sorted, not the peaks: targets name an added peak by its place in added, which
    // therefore must not change.
    std::stable_sort(order.begin(), order.end(),
                     [r](uint32_t a, uint32_t b) { return r->added[a].freq < r->added[b].freq; });
    r->kept_at.resize(r->kept_count);
    r->added_at.resize(r->added.size());
    size_t i = 0, j = 0;
    uint32_t at = 0;
    while (i < r->kept_count || j < order.size()) {
        // Kept 100, 200, 300 with added 200, 150 gives kept_at 0, 2, 4 and added_at 3, 1: at equal
        // frequency the kept peak goes first.
        if (i < r->kept_count && (j == order.size() || !(r->kept[i].freq > r->added[order[j]].freq)))
            r->kept_at[i++] = at++;
        else
            r->added_at[order[j++]] = at++;
    }
}

// Needs next to be merged. The last record has no next, so its links are 0 whatever their targets.
static uint16_t link_of(const OutPeak &p, const OutRecord *next)
{
    if (p.target == -1 || next == nullptr)
        return 0;
    if (next->in_order)
        return static_cast<uint16_t>(p.target + 1);
    // Targets -2 and -3 lead to added peaks 0 and 1; links count from 1, hence the increment
    // below.
    uint32_t at = p.target >= 0 ? next->kept_at[static_cast<size_t>(p.target)]
                                : next->added_at[static_cast<size_t>(-2 - p.target)];
    return static_cast<uint16_t>(at + 1);
}

// Puts one peak at its position, gathering the figures.
static void put_peak(OutWriter *writer, uint32_t at, const OutPeak &p, const OutRecord *next)
{
    // Peaks arrive kept first, then added, so amplitudes are stored by final position for the sum
    // to follow record order.
    writer->amps[at] = p.amp;
    if (p.freq <= writer->figures.minfreq)
        writer->figures.minfreq = p.freq;
    if (writer->out != nullptr)
        put_mq_peak(writer->frame, at, {p.amp, p.freq, p.phase, static_cast<int16_t>(link_of(p, next))});
}

static bool finish_record(OutWriter *writer, size_t n, float sum);

static bool write_record(OutWriter *writer, const OutRecord &r, const OutRecord *next)
{
    size_t n = r.kept_count + r.added.size();
    // Tested before any peak is put, since the buffer has room for MQ_MAX_PEAKS records and no
    // more.
    if (n > MQ_MAX_PEAKS) {
        writer->figures.too_full = r.k;
        return false;
    }
    if (r.in_order) {
        // Nothing added: the kept peaks in their order, the usual case.
        float sum = 0.0f, minfreq = writer->figures.minfreq;
        const bool next_in_order = next != nullptr && next->in_order;
        for (size_t i = 0; i < n; i++) {
            const OutPeak &p = r.kept[i];
            sum += p.amp;
            minfreq = p.freq <= minfreq ? p.freq : minfreq;
            // A target of -1 becomes link 0 by the addition alone, so no test for "none" is needed
            // here.
            uint16_t link = next_in_order ? static_cast<uint16_t>(p.target + 1) : link_of(p, next);
            if (writer->out != nullptr)
                put_mq_peak(writer->frame, i, {p.amp, p.freq, p.phase, static_cast<int16_t>(link)});
        }
        writer->figures.minfreq = minfreq;
        return finish_record(writer, n, sum);
    }
    writer->amps.resize(n);
    for (size_t i = 0; i < r.kept_count; i++)
        put_peak(writer, r.kept_at[i], r.kept[i], next);
    for (size_t j = 0; j < r.added.size(); j++)
        put_peak(writer, r.added_at[j], r.added[j], next);
    // The converter's figure: the sum of one frame's amplitudes, each
    // addition rounded to single precision, in the record's order.
    float sum = 0.0f;
    for (size_t i = 0; i < n; i++)
        sum += writer->amps[i];
    return finish_record(writer, n, sum);
}

// The record's figures counted, and its bytes written.
static bool finish_record(OutWriter *writer, size_t n, float sum)
{
    if (sum > writer->figures.maxamp)
        writer->figures.maxamp = sum;
    writer->figures.records++;
    writer->figures.peaks += static_cast<long>(n);
    if (writer->out != nullptr) {
        unsigned char framelen[2];
        // The count fits 16 bits because write_record has already limited n to MQ_MAX_PEAKS.
        put_be16_at(framelen, static_cast<uint16_t>(n));
        std::fwrite(framelen, 1, 2, writer->out);
        if (n > 0)
            std::fwrite(writer->buffer.data(), MQ_PEAK_RECORD_SIZE, n, writer->out);
    }
    return true;
}

bool write_ready_records(OutWriter *writer, bool at_end)
{
    std::deque<OutRecord> &open = writer->open;
    // The last open record stays behind even when merged, as a successor may still come.
    while (open.size() >= 2 && open[0].merged && open[1].merged) {
        if (!write_record(writer, open[0], &open[1]))
            return false;
        // Moved out before the pop so that fresh_record can reuse its vectors.
        writer->spare = std::move(open[0]);
        open.pop_front();
    }
    // The last record must be merged by now, as write_record relies on its positions.
    if (at_end && open.size() == 1) {
        if (!write_record(writer, open[0], nullptr))
            return false;
        open.pop_front();
    }
    return true;
}

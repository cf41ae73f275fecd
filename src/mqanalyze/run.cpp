// The run sequence. The sound is read in blocks into a sliding buffer that
// holds the samples one batch of frames needs (zeros stand before the start
// and after the end); the frames of a batch are analysed by the threads,
// each taking the next frame not yet taken, into their own slots, then
// tracked and written in frame order by this thread. Since a frame's peaks
// depend on its samples alone, and the sound continued past its end on the
// same last samples however the frames fell into batches, the output is the
// same for any thread count.
#include "mqanalyze/run.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "mqanalyze/extrapolation.h"
#include "mqanalyze/onsets.h"
#include "mqanalyze/options.h"
#include "mqanalyze/peaks.h"
#include "mqanalyze/resolution.h"
#include "terminal_progress/terminal_progress.h"
#include "mqanalyze/sdif_output.h"
#include "mqanalyze/silence.h"
#include "mqanalyze/sound_input.h"
#include "mqanalyze/spectrum.h"
#include "mqanalyze/tracking.h"
#include "command_line/exit_status.h"
#include "output/same_file.h"
#include "output/standard_output.h"
#include "version.h"

namespace {

constexpr long READ_BLOCK = 65536;
constexpr size_t HISTORY_SAMPLES = 8192;   // the least samples a continuation past an end is fitted to
constexpr long FRAMES_PER_THREAD = 32;   // frames of a batch for each thread
constexpr double BATCH_SAMPLES = 1 << 22;   // the most samples a batch's hops span, beyond one frame
constexpr double WORK_BYTES = 256.0 * 1024 * 1024;   // the most the threads' buffers take together
constexpr double MAX_FRAMES = 2e9;
constexpr double MAX_SHORTENING = 64;     // the shortest window near an onset: 1/64 of the frame's at most,
constexpr double SHORTEST_WINDOW = 0.004; // and no shorter than 4 ms
constexpr double SILENCE_RUN = 0.0005;    // seconds below the floor that make a silence
constexpr double SDIF_HEADER_BYTES = 16, FRAME_BYTES = 40, ROW_BYTES = 16;   // as the SDIF writer lays them out

// Frames first .. first + count - 1 and their peaks.
struct FrameBatch {
    long first = 0, count = 0;
    std::vector<std::vector<SpectralPeak>> peaks;
};

struct AnalysisRun {
    AnalyzeOptions options;
    FILE *out = nullptr;
    FILE *err = nullptr;
    SoundInput input;
    SpectrumPlan plan;
    SpectrumPlan edge_plan;               // plan's window with the chirp estimate, for --plain's continuations
    std::vector<SpectrumPlan> short_plans;   // windows of a half, a quarter, ... of plan's, for frames near onsets
    OnsetSettings onsets;
    long reach = 0;                       // samples a frame reads on either side of its centre: its window and the onsets' context
    long silence_reach = 0;               // samples: a hop on either side of a frame's centre
    long silence_run = 1;                 // samples below the floor in a row that make a silence
    size_t history = HISTORY_SAMPLES;     // the samples a continuation past an end is fitted to: a window's at least
    PeakSettings settings;
    long frame_count = 0;                 // frames at hop, 2 hop, ... up to the end
    bool frames_known = false;            // frame_count is the sound's, not a bound (the length was not given)
    long threads = 1;
    std::vector<SpectrumWork> works;      // one a thread
    std::vector<std::vector<SpectrumWork>> short_works;   // a thread's, one for each of short_plans
    std::vector<std::vector<double>> cut_samples;         // a thread's copy of a frame's samples cut at its onsets
    std::vector<double> samples;          // the sound from sample base on
    long long base = 0;
    bool input_done = false;
    std::vector<double> block;
    std::vector<double> opening;          // samples read ahead to choose the resolution on, given out first
    size_t opening_given = 0;
    Tracker tracker;
    SdifOutput output;
    TerminalProgress progress;
};

// The sample nearest frame k's instant, and how far the instant lies after it.
void frame_centre(const AnalysisRun *run, long k, long long *centre, double *offset)
{
    double at = static_cast<double>(k) * run->options.hop * run->input.rate;
    *centre = std::llround(at);
    *offset = at - static_cast<double>(*centre);
}

// count samples that would follow history[0 .. length - 1]: its partials
// carried on where they rebuild its end, or else its prediction.
std::vector<double> continue_history(AnalysisRun *run, const double *history, size_t length, size_t count)
{
    // The partials' slopes carry them on where the sound glides, so the
    // plain mode too takes the chirp estimate here.
    const SpectrumPlan *plan = run->plan.chirp ? &run->plan : &run->edge_plan;
    SpectrumWork work;
    SpectrumWork *use = &run->works[0];
    if (!run->plan.chirp) {
        make_spectrum_work(&work, plan);
        use = &work;
    }
    std::vector<double> more = continue_partials(plan, use, &run->settings, history, length, count);
    if (use == &work)
        free_spectrum_work(&work);
    return more.empty() ? continue_samples(history, length, count) : more;
}

// The sound's continuation past its end, from its last samples in the
// buffer (none before the start), appended once.
void continue_past_end(AnalysisRun *run)
{
    size_t real_from = static_cast<size_t>(std::max(0LL, -run->base));
    size_t real = run->samples.size() > real_from ? run->samples.size() - real_from : 0;
    size_t history = std::min(real, run->history);
    std::vector<double> more = continue_history(run, run->samples.data() + run->samples.size() - history, history,
                                                static_cast<size_t>(run->reach + 2));
    run->samples.insert(run->samples.end(), more.begin(), more.end());
}

// The next samples into run->block: those read ahead first; their count (0
// at the end), or -1 after a read error.
long read_block(AnalysisRun *run)
{
    if (run->opening_given < run->opening.size()) {
        size_t count = std::min(run->opening.size() - run->opening_given, static_cast<size_t>(READ_BLOCK));
        std::copy(run->opening.begin() + static_cast<long>(run->opening_given),
                  run->opening.begin() + static_cast<long>(run->opening_given + count), run->block.begin());
        run->opening_given += count;
        if (run->opening_given == run->opening.size())
            std::vector<double>().swap(run->opening);
        return static_cast<long>(count);
    }
    run->opening_given = 0;
    return read_sound_block(&run->input, run->block.data(), READ_BLOCK, run->err);
}

// Without --resolution, reads the sound's opening and chooses the
// resolution on it, and says which; 0, or -1 after the reason.
int choose_from_sound(AnalysisRun *run)
{
    AnalyzeOptions &o = run->options;
    if (o.resolution_given)
        return 0;
    size_t want = static_cast<size_t>(std::ceil(PROBE_SECONDS * run->input.rate));
    run->block.resize(READ_BLOCK);
    while (run->opening.size() < want) {
        long got = read_sound_block(&run->input, run->block.data(),
                                    std::min(READ_BLOCK, static_cast<long>(want - run->opening.size())), run->err);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        run->opening.insert(run->opening.end(), run->block.begin(), run->block.begin() + got);
    }
    ResolutionChoice choice;
    long threads = o.threads > 0 ? o.threads : static_cast<long>(std::thread::hardware_concurrency());
    if (choose_resolution(run->opening.data(), run->opening.size(), run->input.rate, o.hop, !o.plain,
                          &run->settings, std::max(1L, threads), &choice) != 0) {
        std::fprintf(run->err, "mqanalyze: %s: cannot plan the spectra to choose the resolution on\n", o.input);
        return -1;
    }
    o.resolution = choice.resolution;
    if (choice.chosen)
        std::fprintf(run->err,
                     "mqanalyze: %s: resolution %g Hz, chosen on its first %g s (its peaks rebuild them to %.1f dB; "
                     "--resolution HZ sets it)\n",
                     o.input, o.resolution, static_cast<double>(run->opening.size()) / run->input.rate, choice.fit_db);
    else
        std::fprintf(run->err, "mqanalyze: %s: resolution %g Hz, the default: the sound is too short or too quiet to "
                               "choose on (--resolution HZ sets it)\n",
                     o.input, o.resolution);
    return 0;
}

// The buffer holds samples base .. last at least; 0, or -1 after a read error.
int extend_samples(AnalysisRun *run, long long last)
{
    while (run->base + static_cast<long long>(run->samples.size()) <= last) {
        if (run->input_done) {
            run->samples.resize(static_cast<size_t>(last - run->base + 1), 0.0);
            break;
        }
        run->block.resize(READ_BLOCK);
        long got = read_block(run);
        if (got < 0)
            return -1;
        run->samples.insert(run->samples.end(), run->block.begin(), run->block.begin() + got);
        if (got == 0) {
            run->input_done = true;
            continue_past_end(run);
        }
    }
    return 0;
}

// The first samples, and before them the sound continued backwards from
// them (the continuation of the reversed start), so that samples -reach
// onwards can be read; 0, or -1 after a read error.
int begin_samples(AnalysisRun *run)
{
    run->base = 0;
    run->samples.clear();
    if (extend_samples(run, static_cast<long long>(run->history) - 1) != 0)
        return -1;
    size_t history = std::min(static_cast<size_t>(std::min<long long>(run->input.read,
                                                                      static_cast<long long>(run->history))),
                              run->samples.size());
    std::vector<double> reversed(run->samples.rend() - static_cast<long>(history), run->samples.rend());
    std::vector<double> before = continue_history(run, reversed.data(), history, static_cast<size_t>(run->reach));
    run->samples.insert(run->samples.begin(), before.rbegin(), before.rend());
    run->base = -run->reach;
    return 0;
}

// Drops the samples before first, but while the end is still to come never
// the last run->history read: the continuation past the end is fitted to
// the same samples wherever the batches fell, so that the output does not
// depend on the number of threads.
void drop_samples_before(AnalysisRun *run, long long first)
{
    if (!run->input_done)
        first = std::min(first, run->base + static_cast<long long>(run->samples.size()) -
                                    static_cast<long long>(run->history));
    if (first <= run->base)
        return;
    size_t count = static_cast<size_t>(std::min<long long>(first - run->base, static_cast<long long>(run->samples.size())));
    run->samples.erase(run->samples.begin(), run->samples.begin() + static_cast<long>(count));
    run->base += static_cast<long long>(count);
}

// Analyses the frame centred on sample centre_index through the longest
// window that does not reach the onset it lies before, or through the
// shortest with the samples from the onset on set to zero.
void analyse_frame_at(AnalysisRun *run, size_t worker, const double *at, long long centre_index, double offset,
                      std::vector<SpectralPeak> *peaks)
{
    if (run->silence_reach > 0 &&
        meets_silence(at, run->silence_reach, run->silence_run, run->settings.floor_amp)) {
        peaks->clear();
        return;
    }
    long cut = run->short_plans.empty() ? run->plan.half + 1
                                        : onset_cut(&run->onsets, at, centre_index, run->plan.half);
    long reach = cut - 1;
    if (reach >= run->plan.half) {
        analyse_frame(&run->plan, &run->works[worker], &run->settings, at, offset, peaks);
        return;
    }
    size_t level = 0;
    while (level + 1 < run->short_plans.size() && run->short_plans[level].half > reach)
        level++;
    const SpectrumPlan *plan = &run->short_plans[level];
    SpectrumWork *work = &run->short_works[worker][level];
    if (work->input == nullptr)
        make_spectrum_work(work, plan);   // a thread's first frame through it
    if (plan->half <= reach) {
        analyse_frame(plan, work, &run->settings, at, offset, peaks);
        return;
    }
    std::vector<double> &samples = run->cut_samples[worker];
    long half = plan->half;
    samples.resize(static_cast<size_t>(2 * half + 1));
    for (long t = -half; t <= half; t++)
        samples[static_cast<size_t>(t + half)] = t < cut ? at[t] : 0.0;
    analyse_frame(plan, work, &run->settings, samples.data() + half, offset, peaks);
}

void analyse_frames(AnalysisRun *run, FrameBatch *batch, std::atomic<long> *next, size_t worker)
{
    for (long i; (i = next->fetch_add(1)) < batch->count;) {
        long long centre = 0;
        double offset = 0;
        frame_centre(run, batch->first + i, &centre, &offset);
        const double *at = run->samples.data() + (centre - run->base);
        analyse_frame_at(run, worker, at, centre, offset, &batch->peaks[static_cast<size_t>(i)]);
    }
}

int write_ready_frames(AnalysisRun *run, bool at_end)
{
    TrackedFrame frame;
    while (take_tracked_frame(&run->tracker, at_end, &frame))
        if (write_analysis_frame(&run->output, static_cast<double>(frame.number) * run->options.hop, &frame,
                                 run->err) != 0)
            return -1;
    return 0;
}

// Tracks the frames of an analysed batch and writes those decided.
int track_batch(AnalysisRun *run, const FrameBatch *batch)
{
    for (long i = 0; i < batch->count; i++)
        track_frame(&run->tracker, batch->first + i, batch->peaks[static_cast<size_t>(i)]);
    if (run->input.frames >= 0)   // a share of a known length
        show_terminal_progress(&run->progress, batch->first + batch->count - 1);
    return write_ready_frames(run, false);
}

// Analyses batch on the run's threads while this thread tracks and writes
// the batch before, if any, then takes its share of the analysis.
int analyse_batch(AnalysisRun *run, FrameBatch *batch, const FrameBatch *before)
{
    std::atomic<long> next(0);
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < static_cast<size_t>(run->threads); t++) {
        try {
            helpers.emplace_back(analyse_frames, run, batch, &next, t);
        } catch (const std::system_error &) {
            break;   // fewer threads do the same work
        }
    }
    int result = before != nullptr ? track_batch(run, before) : 0;
    analyse_frames(run, batch, &next, 0);
    for (std::thread &helper : helpers)
        helper.join();
    return result;
}

// The frames of a sound of samples samples: those at k x hop, k >= 1, up to
// its end.
double frames_in(const AnalysisRun *run, long long samples)
{
    return std::floor(static_cast<double>(samples) / (run->options.hop * run->input.rate) + 1e-9);
}

// Takes frames as the run's frame count; 0, or -1 after the reason when
// they are none or too many.
int settle_frame_count(AnalysisRun *run, long long samples)
{
    const AnalyzeOptions &o = run->options;
    double frames = frames_in(run, samples);
    if (samples == 0) {
        std::fprintf(run->err, "mqanalyze: %s: the sound is empty\n", o.input);
        return -1;
    }
    if (frames < 1) {
        std::fprintf(run->err, "mqanalyze: %s: the sound (%lld samples at %d Hz) is shorter than one hop of %g s\n",
                     o.input, samples, run->input.rate, o.hop);
        return -1;
    }
    if (frames > MAX_FRAMES) {
        std::fprintf(run->err, "mqanalyze: %s: the sound makes more than 2e9 frames of %g s\n", o.input, o.hop);
        return -1;
    }
    run->frame_count = static_cast<long>(frames);
    run->frames_known = true;
    return 0;
}

int analyse_sound(AnalysisRun *run)
{
    // A long hop takes fewer frames at once, so that the samples held stay
    // bounded.
    double hop_samples = run->options.hop * run->input.rate;
    long batch_size = FRAMES_PER_THREAD * run->threads;
    if (hop_samples * static_cast<double>(batch_size) > BATCH_SAMPLES)
        batch_size = std::max(1L, static_cast<long>(BATCH_SAMPLES / hop_samples));
    FrameBatch batches[2];
    for (FrameBatch &b : batches)
        b.peaks.resize(static_cast<size_t>(batch_size));
    if (begin_samples(run) != 0)
        return -1;
    begin_tracking(&run->tracker, run->options.resolution / 2, run->options.hop, run->options.min_track);
    begin_terminal_progress(&run->progress, run->err, run->frame_count, "mqanalyze: analysing");
    const FrameBatch *before = nullptr;
    int result = 0;
    for (long first = 1, n = 0; result == 0 && first <= run->frame_count; first += batch_size, n++) {
        FrameBatch *batch = &batches[n % 2];
        batch->first = first;
        batch->count = std::min(batch_size, run->frame_count - first + 1);
        long long start = 0, end = 0;
        double offset = 0;
        frame_centre(run, first, &start, &offset);
        frame_centre(run, first + batch->count - 1, &end, &offset);
        drop_samples_before(run, start - run->reach);
        result = extend_samples(run, end + run->reach);
        if (result != 0)
            break;
        if (run->input_done && !run->frames_known) {
            // A sound of unknown length has ended within the batch.
            if ((result = settle_frame_count(run, run->input.read)) != 0)
                break;
            batch->count = std::max(0L, std::min(batch->count, run->frame_count - first + 1));
            if (batch->count == 0)
                break;
        }
        result = analyse_batch(run, batch, before);
        before = batch;
    }
    if (result == 0 && !run->frames_known) {
        std::fprintf(run->err, "mqanalyze: %s: the sound makes more than 2e9 frames of %g s\n", run->options.input,
                     run->options.hop);
        result = -1;
    }
    if (result == 0 && before != nullptr)
        result = track_batch(run, before);
    end_terminal_progress(&run->progress);
    return result == 0 ? write_ready_frames(run, true) : -1;
}

// The settings that depend on the sound: frame count, frequency range,
// window and thresholds; 0, or -1 after the reason.
int plan_analysis(AnalysisRun *run)
{
    const AnalyzeOptions &o = run->options;   // its resolution chosen here when not given
    const int rate = run->input.rate;
    // Frames closer than a sample period tell nothing more of the sound, and
    // their number would grow without bound.
    if (o.hop * rate < 1 - 1e-9) {
        std::fprintf(run->err, "mqanalyze: %s: a hop of %g s is shorter than one sample period at %d Hz (%g s)\n",
                     o.input, o.hop, rate, 1.0 / rate);
        return -1;
    }
    if (run->input.frames >= 0) {
        if (settle_frame_count(run, run->input.frames) != 0)
            return -1;
    } else {
        run->frame_count = static_cast<long>(MAX_FRAMES);   // until the end is read
    }
    run->settings.floor_amp = std::pow(10.0, o.floor_db / 20);
    run->settings.relative = std::pow(10.0, -o.relative_db / 20);
    run->settings.max_peaks = o.max_peaks;
    run->silence_run = std::max(2L, std::lround(SILENCE_RUN * rate));
    run->settings.min_freq = o.min_freq;
    run->settings.max_freq = std::min(o.max_freq > 0 ? o.max_freq : 0.49 * rate, 0.5 * rate);
    if (!(run->settings.max_freq > run->settings.min_freq)) {
        std::fprintf(run->err, "mqanalyze: %s: no frequencies from --min-freq %g Hz up to %g Hz, at %d Hz\n", o.input,
                     o.min_freq, run->settings.max_freq, rate);
        return -1;
    }
    if (choose_from_sound(run) != 0)
        return -1;
    if (make_spectrum_plan(&run->plan, rate, o.resolution, !o.plain) != 0) {
        std::fprintf(run->err, "mqanalyze: %s: a window of %g s at %d Hz is too long\n", o.input, 4.5 / o.resolution,
                     rate);
        return -1;
    }
    // A frame is silent when a run of silence_run quiet samples ends less
    // than a hop before its centre or begins less than one after it (the
    // sample at a hop may be quiet: the ramp is silent there): its tracks'
    // ramps to the frames on either side then lie wholly within the sound.
    run->silence_reach = std::min(static_cast<long>(std::ceil(o.hop * rate)) + run->silence_run - 2, run->plan.half);
    make_onset_settings(&run->onsets, rate, o.hop, run->settings.floor_amp);
    if (o.plain && make_spectrum_plan(&run->edge_plan, rate, o.resolution, true) != 0)
        return -1;
    run->reach = run->plan.half + onset_context(&run->onsets);
    run->history = std::max(HISTORY_SAMPLES, static_cast<size_t>(2 * run->plan.half + 1));
    for (double scale = 2; scale <= MAX_SHORTENING; scale *= 2) {
        if (4.5 / (o.resolution * scale) < SHORTEST_WINDOW)
            break;
        run->short_plans.emplace_back();
        if (make_spectrum_plan(&run->short_plans.back(), rate, o.resolution * scale, !o.plain) != 0)
            return -1;
    }
    long processors = static_cast<long>(std::thread::hardware_concurrency());
    run->threads = o.threads > 0 ? o.threads : std::max(1L, processors);
    // A very long window takes fewer threads, so that their buffers stay
    // bounded; the output does not depend on their number.
    double work_bytes = 2 * static_cast<double>(run->plan.size) * 8 * (run->plan.chirp ? 4 : 2);   // the short ones too
    run->threads = std::max(1L, std::min(run->threads, static_cast<long>(WORK_BYTES / work_bytes)));
    run->works.resize(static_cast<size_t>(run->threads));
    for (SpectrumWork &work : run->works)
        make_spectrum_work(&work, &run->plan);
    // The shorter windows' buffers are made as a thread first needs them.
    run->short_works.assign(static_cast<size_t>(run->threads), std::vector<SpectrumWork>(run->short_plans.size()));
    run->cut_samples.resize(static_cast<size_t>(run->threads));
    return 0;
}

// The most bytes the output can take: every frame with --max-peaks rows; 0
// when the sound's length is not known beforehand.
double output_size_bound(const AnalysisRun *run)
{
    if (!run->frames_known)
        return 0;
    double frame = FRAME_BYTES + ROW_BYTES * static_cast<double>(run->options.max_peaks);
    return SDIF_HEADER_BYTES + static_cast<double>(run->frame_count) * frame;
}

int analyse(AnalysisRun *run)
{
    if (refuse_output_over_input(run->options.input, run->options.output, "mqanalyze",
                                 "the analysis over the sound file", run->err) != 0 ||
        open_sound_input(&run->input, run->options.input, run->options.channel, run->err) != 0 ||
        plan_analysis(run) != 0 ||
        open_sdif_output(&run->output, run->options.output, output_size_bound(run), run->err) != 0)
        return -1;
    if (analyse_sound(run) != 0) {
        abandon_sdif_output(&run->output);
        return -1;
    }
    // The summary first, so that a run whose summary fails leaves nothing.
    long long frames = run->output.frames, peaks = run->output.peaks;
    long long tracks = static_cast<long long>(run->tracker.kept_tracks);
    // The tracks counted are the analyser's own, its rows' indices; the
    // converter links the peaks anew.
    std::fprintf(run->out,
                 "mqanalyze: %s: %lld frame%s of %g s, %lld peak%s, %lld row %s (mqanalyze's own tracks; "
                 "trackweld links the peaks by its own rules)\n",
                 run->options.output, frames, frames == 1 ? "" : "s", run->options.hop, peaks, peaks == 1 ? "" : "s",
                 tracks, tracks == 1 ? "index" : "indices");
    if (standard_output_written(run->out, run->err, "mqanalyze") != 0) {
        abandon_sdif_output(&run->output);
        return -1;
    }
    return finish_sdif_output(&run->output, run->err);
}

int text_written(FILE *out, FILE *err)
{
    return standard_output_written(out, err, "mqanalyze") == 0 ? TOOL_OK : TOOL_FAILED;
}

} // namespace

int run_mqanalyze(int argc, char **argv, FILE *out, FILE *err)
{
    AnalysisRun run;
    run.out = out;
    run.err = err;
    if (parse_analyze_options(argc, argv, &run.options, err) != 0)
        return TOOL_FAILED;
    if (run.options.help) {
        print_analyze_usage(out);
        return text_written(out, err);
    }
    if (run.options.version) {
        std::fprintf(out, "mqanalyze %s\n", TRACKWELD_VERSION);
        return text_written(out, err);
    }
    int result = analyse(&run);
    for (SpectrumWork &work : run.works)
        free_spectrum_work(&work);
    for (std::vector<SpectrumWork> &works : run.short_works)
        for (SpectrumWork &work : works)
            free_spectrum_work(&work);
    for (SpectrumPlan &plan : run.short_plans)
        free_spectrum_plan(&plan);
    free_spectrum_plan(&run.plan);
    free_spectrum_plan(&run.edge_plan);
    close_sound_input(&run.input);
    return result == 0 ? TOOL_OK : TOOL_FAILED;
}

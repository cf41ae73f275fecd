// The mqsynth run sequence. The first pass over the MQ file checks every
// record and finds the record count and how well the phases fit the
// frequencies (which decides the phase rule by default), before any output
// exists; the second pass renders. Samples go to
// the sound file block by block, or, for --normalize, to a float store that
// is scaled into the sound file once its peak is known. For --residual
// each block is taken from the same samples of the sound before it is
// written, and the sound's samples past the rendering follow as they are.
#include "mqsynth/mqsynth.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mqfile/mq_reader.h"
#include "mqfit/record_links.h"
#include "mqsynth/float_store.h"
#include "mqsynth/options.h"
#include "mqsynth/sound_input.h"
#include "mqsynth/sound_output.h"
#include "mqsynth/synthesis.h"
#include "command_line/exit_status.h"
#include "output/same_file.h"
#include "output/standard_output.h"
#include "stream_buffer/stream_buffer.h"
#include "terminal_progress/terminal_progress.h"
#include "version.h"

namespace {

constexpr size_t BLOCK_SAMPLES = 16384;

struct SynthRun {
    SynthOptions options;
    FILE *out = nullptr;
    FILE *err = nullptr;
    FILE *input = nullptr;
    std::vector<char> input_buffer;   // the input stream's, outliving it
    MqReader reader;
    long records = 0;              // whole records in the file
    PhaseFit phase_fit;            // of the links between sounding peaks
    int rate = 0;
    double period = 0;
    long first = 0, last = -1;     // records rendered
    int format = 0;
    OscillatorClone clone = OSCILLATOR_PORTABLE;   // see choose_clone
    Synthesis synthesis;
    SoundOutput output;
    bool normalize = false;
    FloatStore store;
    std::vector<float> block;      // samples waiting to be written
    size_t fill = 0;
    TerminalProgress progress;
    SoundInput sound;              // for --residual
    std::vector<double> sound_block;
    double signal_energy = 0, residual_energy = 0;
};

void say_input_fault(const SynthRun *run, bool header)
{
    std::fprintf(run->err, "mqsynth: %s: ", run->options.input);
    if (header)
        print_header_fault(run->err, &run->reader);
    else
        print_records_ending(run->err, &run->reader);
    std::fputc('\n', run->err);
}

// Opens the MQ file and reads its header; 0 or -1 after the message. The
// file is read twice, which a pipe cannot be.
int open_input(SynthRun *run)
{
    if (run->input == nullptr) {
        run->input = std::fopen(run->options.input, "rb");
        if (run->input == nullptr) {
            std::fprintf(run->err, "mqsynth: %s: %s\n", run->options.input, std::strerror(errno));
            return -1;
        }
        give_stream_buffer(run->input, &run->input_buffer);
        if (lseek(fileno(run->input), 0, SEEK_CUR) < 0) {
            std::fprintf(run->err, "mqsynth: %s: mqsynth reads the MQ file twice: give a file, not a pipe\n",
                         run->options.input);
            return -1;
        }
    } else if (std::fseek(run->input, 0, SEEK_SET) != 0) {
        std::fprintf(run->err, "mqsynth: %s: %s\n", run->options.input, std::strerror(errno));
        return -1;
    }
    close_mq_reader(&run->reader);
    run->reader = MqReader{};
    if (open_mq_reader(&run->reader, run->input) != 0) {
        say_input_fault(run, true);
        return -1;
    }
    return 0;
}

// The first pass: every record must read whole.
int survey_input(SynthRun *run)
{
    if (open_input(run) != 0)
        return -1;
    // The records' time apart as rendered; with none, choose_timing refuses
    // the file.
    double period = run->options.period > 0 ? run->options.period : header_float(&run->reader.header, HV_FRAME_PERIOD);
    start_phase_fit(&run->phase_fit, period > 0 && std::isfinite(period) ? period : 0.0);
    MqRecord record, previous;
    for (long k = 0; read_mq_record(&run->reader, &record) == 1; k++) {
        if (k > 0)
            fit_record_links(&run->phase_fit, previous, record);
        std::swap(previous, record);
    }
    if (run->reader.ending != RECORDS_END_CLEAN) {
        say_input_fault(run, false);
        return -1;
    }
    run->records = run->reader.records_read;
    return 0;
}

// The build of the oscillator loop: the fastest this processor runs,
// unless the environment's MQSYNTH_OSCILLATOR names another (they all write
// the same bytes; the benchmark compares them). 0, or -1 after the message.
int choose_clone(SynthRun *run)
{
    const char *name = std::getenv("MQSYNTH_OSCILLATOR");
    if (name == nullptr || name[0] == '\0') {
        run->clone = best_oscillator_clone();
        return 0;
    }
    if (parse_oscillator_clone(name, &run->clone) != 0) {
        std::fprintf(run->err, "mqsynth: MQSYNTH_OSCILLATOR=%s: not one of portable, avx2, avx512\n", name);
        return -1;
    }
    if (!oscillator_clone_runs(run->clone)) {
        std::fprintf(run->err, "mqsynth: MQSYNTH_OSCILLATOR=%s: this processor or build cannot run it\n", name);
        return -1;
    }
    return 0;
}

// Sample rate and record period from the options or the header.
int choose_timing(SynthRun *run)
{
    const AnalysisHeader *h = &run->reader.header;
    if (run->options.residual != nullptr) {
        run->rate = run->sound.rate;
    } else if (run->options.rate > 0) {
        run->rate = run->options.rate;
    } else {
        double srate = header_float(h, HV_SRATE);
        if (!(srate >= 1 && srate <= MQSYNTH_MAX_RATE)) {
            std::fprintf(run->err, "mqsynth: %s: the header's srate (%g) is no sample rate; give one with --rate HZ\n",
                         run->options.input, srate);
            return -1;
        }
        run->rate = static_cast<int>(std::lround(srate));
    }
    if (run->options.period > 0) {
        run->period = run->options.period;
    } else {
        double period = header_float(h, HV_FRAME_PERIOD);
        if (!(period > 0 && std::isfinite(period))) {
            std::fprintf(run->err,
                         "mqsynth: %s: the header's frame_period (%g) is no time between records; give one with "
                         "--period SECONDS\n",
                         run->options.input, period);
            return -1;
        }
        run->period = period;
    }
    return 0;
}

int choose_range(SynthRun *run)
{
    run->first = run->options.first;
    run->last = run->options.last < 0 ? run->records - 1 : std::min(run->options.last, run->records - 1);
    if (run->records > 0 && run->first > run->records - 1) {
        std::fprintf(run->err, "mqsynth: %s: --frames starts at record %ld, but the file has records 0 to %ld\n",
                     run->options.input, run->first, run->records - 1);
        return -1;
    }
    // Sample numbers are exact in double precision up to 2^53.
    double end_sample = static_cast<double>(std::max(run->last, 0L) + 1) * run->period * run->rate;
    if (!(end_sample < 9007199254740992.0)) {
        std::fprintf(run->err, "mqsynth: %s: records %g s apart make a sound too long to write\n", run->options.input,
                     run->period);
        return -1;
    }
    // A header can ask for more sound than the file format holds: refused
    // here, not found out after rendering all that fits.
    double samples = static_cast<double>(std::max(run->last - run->first, 0L)) * run->period * run->rate;
    if (samples > sound_format_capacity(run->format)) {
        std::fprintf(run->err, "mqsynth: %s: records %g s apart make %.0f samples, more than the sound file holds\n",
                     run->options.input, run->period, samples);
        return -1;
    }
    return 0;
}

// For --residual: the records must span the sound, to within two record
// periods (an analysis on the grid k x period, k >= 1, up to the sound's
// end stops less than one period short of it); 0, or -1 after the reason.
int check_residual_length(const SynthRun *run)
{
    double rendered = static_cast<double>(first_sample_of_record(run->rate, run->period, std::max(run->last, 0L)));
    double sound = static_cast<double>(run->sound.frames);
    if (std::abs(rendered - sound) > 2 * run->period * run->rate + 1) {
        std::fprintf(run->err,
                     "mqsynth: %s: the records span %.6g s, but %s lasts %.6g s: give the sound the file was "
                     "analysed from\n",
                     run->options.input, rendered / run->rate, run->options.residual, sound / run->rate);
        return -1;
    }
    return 0;
}

// For --residual: the block's samples taken from the sound's next ones;
// the energies of both summed. 0, or -1 after a read error.
int take_from_sound(SynthRun *run, float *samples, size_t count)
{
    run->sound_block.resize(count);
    if (read_sound_samples(&run->sound, run->sound_block.data(), count, run->err) != 0)
        return -1;
    for (size_t i = 0; i < count; i++) {
        double s = run->sound_block[i];
        double r = s - static_cast<double>(samples[i]);
        samples[i] = static_cast<float>(r);
        run->signal_energy += s * s;
        run->residual_energy += r * r;
    }
    return 0;
}

int flush_block(SynthRun *run)
{
    if (run->options.residual != nullptr) {
        // Rendered samples past the sound's end are dropped.
        long long left = run->sound.frames - run->sound.read;
        run->fill = static_cast<size_t>(std::max(0LL, std::min(static_cast<long long>(run->fill), left)));
        if (take_from_sound(run, run->block.data(), run->fill) != 0)
            return -1;
    }
    int result = run->normalize ? store_floats(&run->store, run->block.data(), run->fill, run->err)
                                : write_sound(&run->output, run->block.data(), run->fill, run->err);
    run->fill = 0;
    return result;
}

// The second pass: skip to the first record, then one step per record.
int render(SynthRun *run)
{
    if (open_input(run) != 0)
        return -1;
    PhaseMode mode = run->options.phase == PHASE_GIVEN     ? PHASE_CUBIC
                     : run->options.phase == PHASE_IGNORED ? PHASE_RUNNING
                     : phases_fit(&run->phase_fit)         ? PHASE_CUBIC
                                                           : PHASE_RUNNING;
    Synthesis *s = &run->synthesis;
    begin_synthesis(s, mode, run->clone, run->rate, run->period);
    run->block.assign(BLOCK_SAMPLES, 0.0f);
    run->fill = 0;
    MqRecord record;
    long k = 0;
    for (; k <= run->first && read_mq_record(&run->reader, &record) == 1; k++) {
    }
    if (k <= run->first)
        return run->options.residual != nullptr ? -1 : 0;  // no records at all (a residual's file was refused)
    hold_first_record(s, run->first, record);
    begin_terminal_progress(&run->progress, run->err, run->last - run->first, "mqsynth: rendering");
    for (k = run->first; k < run->last; k++) {
        if (read_mq_record(&run->reader, &record) != 1) {
            end_terminal_progress(&run->progress);
            say_input_fault(run, false);
            return -1;
        }
        int64_t samples = prepare_step(s, record);
        for (int64_t from = 0; from < samples; from += static_cast<int64_t>(SYNTH_PIECE_SAMPLES)) {
            size_t count = static_cast<size_t>(std::min<int64_t>(samples - from, SYNTH_PIECE_SAMPLES));
            if (run->fill + count > run->block.size() && flush_block(run) != 0) {
                end_terminal_progress(&run->progress);
                return -1;
            }
            float *out = run->block.data() + run->fill;
            std::fill(out, out + count, 0.0f);
            render_step_piece(s, from, count, out);
            run->fill += count;
        }
        finish_step(s, &record);
        // The clock is read at most once every few hundred steps, so that
        // the render does not pay for it.
        if ((k - run->first + 1) % 256 == 0)
            show_terminal_progress(&run->progress, k - run->first + 1);
    }
    end_terminal_progress(&run->progress);
    if (run->fill > 0 && flush_block(run) != 0)
        return -1;
    // The sound past the rendering: nothing of it was rendered.
    while (run->options.residual != nullptr && run->sound.read < run->sound.frames) {
        run->fill = static_cast<size_t>(std::min<long long>(run->sound.frames - run->sound.read,
                                                            static_cast<long long>(run->block.size())));
        std::fill(run->block.begin(), run->block.begin() + static_cast<long>(run->fill), 0.0f);
        if (flush_block(run) != 0)
            return -1;
    }
    return 0;
}

// For --normalize: the gain that puts the peak at -1 dBFS, then the store
// into the sound file.
int write_normalized(SynthRun *run)
{
    float peak = run->store.peak;
    run->output.gain = peak > 0 && std::isfinite(peak) ? static_cast<float>(std::pow(10.0, -1.0 / 20) / peak) : 1.0f;
    if (rewind_float_store(&run->store, run->err) != 0)
        return -1;
    for (;;) {
        long got = read_floats(&run->store, run->block.data(), run->block.size(), run->err);
        if (got < 0)
            return -1;
        if (got == 0)
            return 0;
        if (write_sound(&run->output, run->block.data(), static_cast<size_t>(got), run->err) != 0)
            return -1;
    }
}

void warn_about_samples(const SynthRun *run)
{
    if (run->synthesis.silent_peaks > 0)
        std::fprintf(run->err,
                     "mqsynth: warning: %ld peak%s left silent: a value that is not a finite number, or a frequency "
                     "at or above %g Hz, half the output rate\n",
                     run->synthesis.silent_peaks, run->synthesis.silent_peaks == 1 ? "" : "s", run->rate / 2.0);
    if (run->output.clipped > 0)
        std::fprintf(run->err, "mqsynth: warning: %lld sample%s clipped at full scale (try --normalize or --gain)\n",
                     run->output.clipped, run->output.clipped == 1 ? "" : "s");
}

// The one-line figure of a residual: the sound's energy over the
// residual's, in dB.
int report_residual(SynthRun *run)
{
    std::fprintf(run->out, "mqsynth: %s: signal-to-residual ratio ", run->options.output);
    if (run->residual_energy > 0 && run->signal_energy > 0)
        std::fprintf(run->out, "%.2f dB\n", 10 * std::log10(run->signal_energy / run->residual_energy));
    else if (run->signal_energy > 0)
        std::fprintf(run->out, "inf dB (the rendering is the sound)\n");
    else
        std::fprintf(run->out, "-inf dB (the sound is silent)\n");
    return standard_output_written(run->out, run->err, "mqsynth");
}

int synthesize(SynthRun *run)
{
    if (choose_clone(run) != 0 ||
        choose_sound_format(run->options.output, run->options.bits, &run->format, run->err) != 0 ||
        refuse_output_over_input(run->options.input, run->options.output, "mqsynth", "the sound over the MQ file",
                                 run->err) != 0 ||
        (run->options.residual != nullptr &&
         (refuse_output_over_input(run->options.residual, run->options.output, "mqsynth",
                                   "the residual over the sound it is taken from", run->err) != 0 ||
          open_sound_input(&run->sound, run->options.residual, run->err) != 0)) ||
        survey_input(run) != 0 || choose_timing(run) != 0 || choose_range(run) != 0)
        return -1;
    if (run->options.residual != nullptr) {
        if (run->records == 0) {
            std::fprintf(run->err, "mqsynth: %s: the file has no records to take from the sound\n",
                         run->options.input);
            return -1;
        }
        if (check_residual_length(run) != 0)
            return -1;
    }
    run->normalize = run->options.level == LEVEL_NORMALIZE;
    if (run->options.level == LEVEL_GAIN)
        run->output.gain = static_cast<float>(std::pow(10.0, run->options.gain_db / 20));
    // The samples rendered: each record step may round up by one.
    double samples = static_cast<double>(std::max(run->last - run->first, 0L)) * (run->period * run->rate + 1);
    if (run->options.residual != nullptr)
        samples = static_cast<double>(run->sound.frames);
    run->output.room_needed = sound_file_bytes(run->format, samples);
    if (run->output.room_needed > 0 && run->normalize)
        run->output.room_needed += samples * sizeof(float);   // the float store beside OUT until the end
    if (open_sound_output(&run->output, run->options.output, run->format, run->rate, run->err) != 0)
        return -1;
    bool ok = (!run->normalize || open_float_store(&run->store, run->options.output, run->err) == 0) &&
              render(run) == 0 && (!run->normalize || write_normalized(run) == 0);
    close_float_store(&run->store);
    if (ok && run->options.residual != nullptr)
        ok = report_residual(run) == 0;   // first, so that a run whose figure is lost leaves nothing
    if (!ok) {
        abandon_sound_output(&run->output);
        return -1;
    }
    if (finish_sound_output(&run->output, run->err) != 0)
        return -1;
    warn_about_samples(run);
    return 0;
}

// The help and version texts are a success only once they are written.
int text_written(FILE *out, FILE *err)
{
    return standard_output_written(out, err, "mqsynth") == 0 ? TOOL_OK : TOOL_FAILED;
}

} // namespace

int run_mqsynth(int argc, char **argv, FILE *out, FILE *err)
{
    SynthRun run;
    run.out = out;
    run.err = err;
    if (parse_synth_options(argc, argv, &run.options, err) != 0)
        return TOOL_FAILED;
    if (run.options.help) {
        print_synth_usage(out);
        return text_written(out, err);
    }
    if (run.options.version) {
        std::fprintf(out, "mqsynth %s\n", TRACKWELD_VERSION);
        return text_written(out, err);
    }
    int result = synthesize(&run);
    close_mq_reader(&run.reader);
    close_sound_input(&run.sound);
    if (run.input != nullptr)
        std::fclose(run.input);
    return result == 0 ? TOOL_OK : TOOL_FAILED;
}

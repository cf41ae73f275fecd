// Start of a run, in a fixed order: the output file is created only once
// both inputs have been read successfully and cannot be lost by it.
#include "driver/run_start.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <system_error>

#include "driver/fatal.h"
#include "mqfile/mq_reader.h"
#include "sdif/sdif_error.h"
#include "output/same_file.h"
#include "texts/converter_texts.h"

// The SDIF input and the MQ output are read and written in large blocks;
// without memory for such a block a stream keeps its default buffer.
const size_t STREAM_BUFFER_SIZE = 1 << 18;

// The run's start time: SOURCE_DATE_EPOCH in UTC when it is set, else the
// clock in local time.
static void stamp_calendar_text(RunState *run)
{
    const char *epoch = std::getenv("SOURCE_DATE_EPOCH");
    const std::tm *fields;
    if (epoch != nullptr && epoch[0] != '\0') {
        if (parse_source_date_epoch(epoch, &run->now) != 0 || (fields = std::gmtime(&run->now)) == nullptr ||
            format_calendar_text(fields, run->calendar_text) != 0) {
            fatal(TEXT_INVALID_EPOCH, epoch);
        }
    } else {
        run->now = std::time(nullptr);
        if (run->now == static_cast<std::time_t>(-1)) {
            std::perror(TEXT_TIME_FAILED);
            std::exit(1);
        }
        fields = std::localtime(&run->now);
        if (fields == nullptr || format_calendar_text(fields, run->calendar_text) != 0) {
            std::perror(TEXT_TIME_FAILED);
            std::exit(1);
        }
    }
    std::free(run->header.strings[HEADER_STRINGS - 1]);
    run->header.strings[HEADER_STRINGS - 1] = run->calendar_text;
}

// Refuses an output path that names one of the inputs, which "wb" would
// truncate before it is read.
static void refuse_output_over_input(RunState *run)
{
    const char *inputs[] = {run->sdif_name, run->head_name};
    for (const char *input : inputs) {
        if (same_file(run->out_name, input)) {
            fatal_closing_inputs(run, TEXT_OUTPUT_IS_INPUT, run->out_name, input);
        }
    }
}

// Refuses an existing output that is neither a regular file nor a character
// device such as /dev/null: the header is completed by rewinding the output,
// which a FIFO or socket cannot do (and opening a FIFO that has no reader
// would wait forever), and a directory cannot be written.
static void refuse_unsuitable_output(RunState *run)
{
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(run->out_name, error);
    if (error || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status) ||
        std::filesystem::is_character_file(status))
        return;
    fatal_closing_inputs(run, TEXT_OUTPUT_NOT_REGULAR, run->out_name);
}

// The first bytes a file's kind is told by: the MQ reader's tests of a
// sound file and of an SDIF file look at no more.
const size_t HEAD_KIND_BYTES = 12;

// Refuses a sound file or an SDIF file named as the head file, by the MQ
// reader's own tests: either would read as a header of short strings, and
// the MQ file made from it would then be refused by every reader. A head
// file whose first string merely begins with such letters reads as ever.
static void refuse_head_of_another_kind(RunState *run)
{
    unsigned char first[HEAD_KIND_BYTES];
    size_t got = std::fread(first, 1, sizeof first, run->headfile);
    if (std::fseek(run->headfile, 0, SEEK_SET) != 0)
        fatal_closing_inputs(run, TEXT_BAD_HEAD);
    bool sound = looks_like_sound_file(first, got) != 0, sdif = looks_like_sdif(first, got) != 0;
    if (!sound && !sdif)
        return;
    std::fputs(TEXT_BAD_HEAD, stderr);
    if (sound)
        fatal_closing_inputs(run, TEXT_HEAD_IS_SOUND, run->head_name);
    fatal_closing_inputs(run, TEXT_HEAD_IS_SDIF, run->head_name);
}

void start_run(RunState *run)
{
    run->sdif_buffer.reset(new (std::nothrow) char[STREAM_BUFFER_SIZE]);
    run->infile = open_sdif_input(run->sdif_name, run->sdif_buffer.get(), STREAM_BUFFER_SIZE);
    if (run->infile == nullptr) {
        fatal(TEXT_CANNOT_OPEN_SDIF, run->sdif_name, sdif_error_text());
    }
    run->headfile = std::fopen(run->head_name, "rb");
    if (run->headfile == nullptr) {
        fatal_closing_inputs(run, TEXT_CANNOT_OPEN_HEAD, run->head_name);
    }
    refuse_head_of_another_kind(run);
    if (read_analysis_header(run->headfile, &run->header) != 0)
        fatal_closing_inputs(run, TEXT_BAD_HEAD);

    stamp_calendar_text(run);
    std::printf(TEXT_FILE_NAMES, run->sdif_name, run->head_name);

    run->writer.buffer = new_frame_buffer();
    if (run->writer.buffer == nullptr)
        fatal_closing_inputs(run, TEXT_NO_FRAME_BUFFER);
    run->writer.needs_swap = run->needs_swap;

    refuse_output_over_input(run);
    refuse_unsuitable_output(run);
    run->outfile = std::fopen(run->out_name, "wb");
    if (run->outfile == nullptr) {
        fatal_closing_inputs(run, TEXT_CANNOT_OPEN_OUTPUT, run->out_name);
    }
    run->mq_buffer.reset(new (std::nothrow) char[STREAM_BUFFER_SIZE]);
    if (run->mq_buffer != nullptr)
        std::setvbuf(run->outfile, run->mq_buffer.get(), _IOFBF, STREAM_BUFFER_SIZE);
    run->writer.out = run->outfile;

    set_header_int(&run->header, HV_VALUE1, 0);
    set_header_float(&run->header, HV_SRATE, SAMPLE_RATE);
    set_header_float(&run->header, HV_FRAME_PERIOD, 0.0f);
    set_header_int(&run->header, HV_VALUE8, 0);
    set_header_int(&run->header, HV_NFRAMES, 0);
    if (write_analysis_header(run->outfile, &run->header) != 0)
        fatal_closing_inputs(run, TEXT_HEADER_WRITE_FAILED);
}

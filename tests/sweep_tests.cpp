// Sweeps over damaged inputs: every truncation of a real hetro file and of a
// sample of many matrices and two streams, and seeded single-byte
// corruptions of both. Each run must end in a completed conversion, or in
// exit status 1 with one of the converter's messages on standard error; an
// output file, where there is one, begins with a complete header. A file
// cut inside a frame header gives a completed output and exit status 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_runner.h"
#include "support/fixture_builder.h"
#include "support/mq_records.h"
#include "support/sample_inputs.h"
#include "support/split_mix.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string SKIP_WARNING = "\nWARNING: multiple stream IDs found - skipping";
const std::string COMPLETED = "\nFile conversion completed";

// The run's fatal messages on standard error once the output exists.
const std::vector<std::string> FRAME_LOOP_FAILURES = {
    "\nframe is not 1TRC: cannot continue",
    "\nerror reading infile",
    "\nsorry - data not floats",
    "\nerror reading tracks",
};
const std::regex BAD_FRAME_SIZE("\nbad frame size in frame [0-9]+: cannot continue");
// A file that ends inside a frame header: the run completes its output as at
// the end of the data, then fails with this message after the summary.
const std::regex CUT_FRAME_HEADER("\nincomplete SDIF file: it ends inside the header of frame [0-9]+");
// After the summary of a run that dropped rows as overlaps: their count,
// which must be the number of warnings on standard output.
const std::regex OVERLAP_NOTE("^\nWARNING: ([0-9]+) rows? in [0-9]+ frames? dropped as frequency overlaps; a file "
                              "not written by mqanalyze goes through `sdiftracks IN OUT` first");
const std::string OVERLAP_WARNING = "\nWARNING: frequency overlap in frame ";

// Standard error without the overlaps' note, or a fault when the note is
// missing, or counts other than the warnings of standard output.
std::string without_overlap_note(const CliResult &r, std::string *err)
{
    size_t warnings = 0;
    for (size_t at = r.out.find(OVERLAP_WARNING); at != std::string::npos; at = r.out.find(OVERLAP_WARNING, at + 1))
        warnings++;
    std::smatch note;
    if (!std::regex_search(*err, note, OVERLAP_NOTE))
        return warnings == 0 || r.out.find(COMPLETED) == std::string::npos
                   ? ""
                   : "no count of the overlaps after the summary";
    if (std::stoul(note[1].str()) != warnings)
        return "the overlaps counted are not the warnings: " + note.str();
    err->erase(0, static_cast<size_t>(note.length(0)));
    return "";
}

// The header of the output's first write, for the default head file and
// SOURCE_DATE_EPOCH=0.
Bytes first_header(const HeadFile &head)
{
    Bytes out = mq_header_strings(head);
    uint32_t values[10];
    std::copy(head.values, head.values + 10, values);
    values[0] = 0;
    values[1] = float_bits(44100.0f);
    values[5] = 0;
    values[7] = 0;
    values[9] = 0;
    for (uint32_t v : values)
        put_be32(out, static_cast<int32_t>(v));
    return out;
}

struct Paths {
    std::string sdif, head, out;
};

// What is wrong with a completed run, or "".
std::string completed_run_fault(const CliResult &r, const std::string &err, const Paths &p, const HeadFile &head)
{
    if (!err.empty())
        return "standard error of a completed run holds " + err;
    if (r.out.size() < COMPLETED.size() ||
        r.out.compare(r.out.size() - COMPLETED.size(), COMPLETED.size(), COMPLETED) != 0)
        return "a completed run does not end with the completion message";
    Bytes mq = read_file(p.out);
    Bytes expected = first_header(head);
    size_t strings = expected.size() - 40;
    if (mq.size() < expected.size() ||
        !std::equal(expected.begin(), expected.begin() + static_cast<long>(strings), mq.begin()))
        return "the output of a completed run does not begin with the header strings";
    for (int value : {1, 2, 8, 9})   // the values the end of the run leaves alone
        if (header_int_value(mq, head, value) != get_be32(expected, strings + 4 * (value - 1)))
            return "header value " + std::to_string(value) + " changed at the end of the run";
    std::vector<FrameRecord> frames;
    if (!read_frame_records(mq, expected.size(), &frames))
        return "the frame records do not fill the output";
    if (header_int_value(mq, head, 10) != static_cast<int32_t>(frames.size()))
        return "nframes is not the number of frame records";
    return link_fault(frames);
}

// What is wrong with a run that failed, or "".
std::string failed_run_fault(const CliResult &r, const std::string &err, const Paths &p, const HeadFile &head)
{
    if (std::regex_match(err, CUT_FRAME_HEADER))
        return completed_run_fault(r, "", p, head);
    if (r.out.find(COMPLETED) != std::string::npos)
        return "a failed run reports completion";
    bool exists = fs::exists(p.out);
    if (err == "\nCouldn't open " + p.sdif + ": Bad SDIF header\n" ||
        err == "\nCouldn't open " + p.sdif + ": Obsolete SDIF file from an old version of SDIF\n")
        return exists ? "an output was created for an input that did not open" : "";
    bool known = std::find(FRAME_LOOP_FAILURES.begin(), FRAME_LOOP_FAILURES.end(), err) != FRAME_LOOP_FAILURES.end() ||
                 std::regex_match(err, BAD_FRAME_SIZE);
    if (!known)
        return "unknown failure message \"" + err + "\"";
    if (!exists)
        return "no output after a failure in the frame loop";
    Bytes mq = read_file(p.out);
    Bytes expected = first_header(head);
    if (mq.size() < expected.size() || !std::equal(expected.begin(), expected.end(), mq.begin()))
        return "the output of a failed run does not begin with the first header";
    return "";
}

// Runs the converter on one input and judges the run.
std::string judge_run(const Bytes &sdif, const std::string &dir, const HeadFile &head)
{
    Paths p = {dir + "/in.sdif", dir + "/in.head", dir + "/out.mq"};
    write_file(p.sdif, sdif);
    fs::remove(p.out);
    // Leaks are looked for (under the sanitizers) on the completed path, which
    // frees everything; a failed run ends at once with its lists held.
    CliResult r = run_trackweld({p.sdif, p.head, p.out}, {"ASAN_OPTIONS=detect_leaks=0"});
    if (r.status == 0)
        r = run_trackweld({p.sdif, p.head, p.out});
    std::string err = r.err;
    while (err.compare(0, SKIP_WARNING.size(), SKIP_WARNING) == 0)
        err.erase(0, SKIP_WARNING.size());
    std::string note_fault = without_overlap_note(r, &err);
    if (!note_fault.empty())
        return note_fault;
    if (r.status == 0)
        return completed_run_fault(r, err, p, head);
    if (r.status == 1)
        return failed_run_fault(r, err, p, head);
    return "exit status " + std::to_string(r.status) + " (not 0 or 1), standard error: " + r.err;
}

struct Variant {
    std::string label;
    std::function<Bytes()> bytes;
};

// Judges every variant, spread over the machine's cores; returns the faults
// found, each with its variant's label.
std::vector<std::string> sweep(const std::vector<Variant> &variants)
{
    HeadFile head = default_head();
    unsigned workers = std::max(2u, std::thread::hardware_concurrency());
    std::atomic<size_t> next{0};
    std::vector<std::vector<std::string>> faults(workers);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; w++) {
        threads.emplace_back([&, w] {
            TempDir dir;
            write_file(dir / "in.head", head_bytes(head));
            for (size_t i = next++; i < variants.size(); i = next++) {
                std::string fault = judge_run(variants[i].bytes(), dir.path, head);
                if (!fault.empty())
                    faults[w].push_back(variants[i].label + ": " + fault);
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    std::vector<std::string> all;
    for (const std::vector<std::string> &f : faults)
        all.insert(all.end(), f.begin(), f.end());
    std::sort(all.begin(), all.end());
    return all;
}

std::string listing(const std::vector<std::string> &faults)
{
    std::ostringstream out;
    for (size_t i = 0; i < faults.size() && i < 20; i++)
        out << "\n  " << faults[i];
    return out.str();
}

std::vector<Variant> every_prefix(const Bytes &base)
{
    std::vector<Variant> variants;
    for (size_t n = 0; n <= base.size(); n++)
        variants.push_back({"prefix of " + std::to_string(n) + " bytes",
                            [&base, n] { return Bytes(base.begin(), base.begin() + static_cast<long>(n)); }});
    return variants;
}

// count corruptions, each one byte replaced by another value, chosen by a
// fixed seed so that every run sweeps the same files.
std::vector<Variant> byte_corruptions(const Bytes &base, unsigned seed, size_t count)
{
    Random random = {seed};
    std::vector<Variant> variants;
    for (size_t k = 0; k < count; k++) {
        size_t at = below(&random, base.size());
        unsigned char value = static_cast<unsigned char>(base[at] + 1 + below(&random, 255));
        variants.push_back({"byte " + std::to_string(at) + " set to " + std::to_string(value), [&base, at, value] {
                                Bytes b = base;
                                b[at] = value;
                                return b;
                            }});
    }
    return variants;
}

void expect_clean_sweep(const Bytes &base, unsigned seed, size_t corruptions)
{
    std::vector<Variant> variants = every_prefix(base);
    std::vector<Variant> corrupted = byte_corruptions(base, seed, corruptions);
    variants.insert(variants.end(), corrupted.begin(), corrupted.end());
    std::vector<std::string> faults = sweep(variants);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faulty runs, the first:" << listing(faults);
}

} // namespace

TEST(Sweep, HetroFile)
{
    expect_clean_sweep(read_file(FIXTURE_DIR "/hetro_tone.sdif"), 1, 2000);
}

TEST(Sweep, ManyMatricesAndTwoStreams)
{
    expect_clean_sweep(multi_stream_sample(), 2, 2000);
}

// Judges every file of the directories named in TRACKWELD_CORPUS (separated
// by ':'), such as a fuzzer's queue.
TEST(Corpus, EveryFileEndsCleanly)
{
    const char *dirs = std::getenv("TRACKWELD_CORPUS");
    if (dirs == nullptr || dirs[0] == '\0')
        GTEST_SKIP() << "TRACKWELD_CORPUS names no directory";
    std::vector<Variant> variants;
    std::stringstream list(dirs);
    std::string dir;
    while (std::getline(list, dir, ':'))
        for (const fs::directory_entry &e : fs::directory_iterator(dir))
            if (e.is_regular_file()) {
                std::string path = e.path().string();
                variants.push_back({path, [path] { return read_file(path); }});
            }
    std::vector<std::string> faults = sweep(variants);
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << variants.size()
                                << " files end badly, the first:" << listing(faults);
}

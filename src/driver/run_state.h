// The state of one conversion run, owned by the entry and shared by the
// driver's stages.
#ifndef TRACKWELD_DRIVER_RUN_STATE_H
#define TRACKWELD_DRIVER_RUN_STATE_H

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "driver/calendar_text.h"
#include "driver/progress.h"
#include "linking/frame_release.h"
#include "linking/linker.h"
#include "mqfile/analysis_header.h"
#include "sdif/sdif_reader.h"

constexpr float SAMPLE_RATE = 44100.0f;
constexpr double RESCALE_FACTOR = 8192.0;

struct RunState {
    int rescale = 0;                 // -s: amplitudes times RESCALE_FACTOR
    int needs_swap = 0;
    const char *sdif_name = nullptr;
    const char *head_name = nullptr;
    const char *out_name = nullptr;
    FILE *infile = nullptr;
    FILE *headfile = nullptr;
    FILE *outfile = nullptr;
    std::unique_ptr<char[]> sdif_buffer;   // the streams' buffers, when they could be had
    std::unique_ptr<char[]> mq_buffer;
    AnalysisHeader header = {};
    std::time_t now = 0;
    char calendar_text[CALENDAR_TEXT_SIZE] = {};   // header string 10
    FrameWriter writer = {};
    SdifFrameHeader frame_header = {};
    int32_t frame_count = 0;         // frame headers read, skipped ones included
    int32_t run_stream_id = -1;      // -1 until a frame gives one
    double prev_time = 0.0;          // time tag of the latest accepted frame
    double dt = 0.0;
    float minfreq = 100000.0f;
    float maxfreq = 0.0f;
    float maxamp = 0.0f;             // largest amplitude sum of one matrix
    int32_t maxamp_frame = 0;
    int32_t records_written = 0;     // MQ frame records in the output
    int64_t overlap_rows = 0;        // rows dropped as frequency overlaps
    int32_t overlap_frames = 0;      // frames that lost rows so
    int32_t overlap_last_frame = 0;  // the latest of them
    Progress progress;               // the progress line on a terminal
    Linker linker;                   // the linking state carried from frame to frame; intake
                                     // takes each frame into linker.current
};

#endif

// The figures, as the converter sets them at the end of its run:
// - nframes: the records written;
// - maxamp: the largest sum of one record's amplitudes, summed in single
//   precision in the record's order (0 when none is larger);
// - fftlen and fa: projected from the lowest frequency of any peak
//   (100000 Hz when there is none);
// - frame_period: the time between records, times the stretch;
// - duration: the time of the last frame. Records carry no times, so it is
//   the input's, less one frame_period for every input record left out
//   before the first record written or after the last (more one for a
//   record put before the first), times the stretch.
// Records the input holds unchanged keep the input's other figures as they
// are: its maxamp may be the sum over one matrix of a frame of several, its
// duration the time of a frame the records do not show, which records
// cannot give back. nframes is always the count, which mqdump --check
// holds the header to.
#include "mqedit/header_figures.h"

#include <algorithm>

#include "mqfile/fft_length.h"

void set_header_figures(AnalysisHeader *header, const EditTally &tally, const EditPlan &plan)
{
    set_header_int(header, HV_NFRAMES, static_cast<int32_t>(tally.figures.records));
    if (records_unchanged(tally, plan))
        return;
    const double stretch = plan.stretch;
    double period = header_float(header, HV_FRAME_PERIOD);
    double duration = header_float(header, HV_DURATION);
    if (tally.records_in > 0) {
        double left_out = static_cast<double>(tally.first_written) +
                          static_cast<double>(tally.records_in - 1 - std::max(tally.last_written, tally.first_written));
        if (left_out != 0)
            duration = std::max(0.0, duration - left_out * period);
    }
    set_header_float(header, HV_DURATION, static_cast<float>(duration * stretch));
    set_header_float(header, HV_FRAME_PERIOD, static_cast<float>(period * stretch));
    set_header_float(header, HV_MAXAMP, tally.figures.maxamp);
    float srate = header_float(header, HV_SRATE);
    int32_t fftlen = projected_fft_length(srate, tally.figures.minfreq);
    set_header_int(header, HV_FFTLEN, fftlen);
    set_header_float(header, HV_FA, static_cast<float>(static_cast<double>(srate) / fftlen));
}

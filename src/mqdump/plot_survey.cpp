// The pictures' first pass over the records, and what it decides.
#include "mqdump/plot_survey.h"

#include <cmath>

// Gathers in one pass the figures a picture needs before drawing starts. survey_plot uses up the
// walk and adds to a survey that must start at its defaults; it takes the largest amplitude from
// every record, but extent, peaks and links from the range alone. plot_amp_reference then picks
// the level from header or survey.
bool plot_drawable(const MqPeak &p)
{
    return std::isfinite(p.freq) && p.freq > 0.0f;
}

void survey_plot(RecordWalk *walk, const DumpOptions *options, PlotSurvey *survey)
{
    while (walk_record(walk)) {
        long k = walk->k;
        survey->records++;
        const MqRecord &record = walk->current;
        for (const MqPeak &p : record)
            if (std::isfinite(p.amp) && std::fabs(p.amp) > survey->largest_amp)
                survey->largest_amp = std::fabs(p.amp);
        if (!record_in_range(options, k))
            continue;
        survey->first = survey->first < 0 ? k : survey->first;
        survey->last = k;
        survey->peaks += static_cast<long>(record.size());
        // With --frames 2:5, links from record 5 to record 6 are not counted.
        bool next_shown = walk->has_next && record_in_range(options, k + 1);
        for (size_t i = 0; i < record.size(); i++) {
            if (plot_drawable(record[i]) && record[i].freq > survey->highest_freq)
                survey->highest_freq = record[i].freq;
            long next = linked_position(walk, i);
            if (!next_shown || next < 0)
                continue;
            survey->links++;
            if (plot_drawable(record[i]) && plot_drawable(walk->next[static_cast<size_t>(next)]))
                survey->drawable_links++;
        }
    }
}

double plot_amp_reference(const AnalysisHeader *header, const PlotSurvey *survey)
{
    double maxamp = header_float(header, HV_MAXAMP);
    if (std::isfinite(maxamp) && maxamp > 0.0)
        return maxamp;
    // The fallback to 1 keeps the result above zero for a silent file.
    return survey->largest_amp > 0.0 ? survey->largest_amp : 1.0;
}

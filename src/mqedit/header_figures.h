// The header of the file written: the input's strings and values, with the
// figures the converter derives from its frames taken afresh from the
// records written.
#ifndef TRACKWELD_MQEDIT_HEADER_FIGURES_H
#define TRACKWELD_MQEDIT_HEADER_FIGURES_H

#include "mqedit/edit_pass.h"
#include "mqfile/analysis_header.h"

// Sets duration, maxamp, fa, frame_period, fftlen and nframes of header
// (the input's) for the records the tally describes, written under plan;
// nothing when they are the input's own records.
void set_header_figures(AnalysisHeader *header, const EditTally &tally, const EditPlan &plan);

#endif

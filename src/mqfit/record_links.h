// The phase fit of an MQ file: the links from one record to the next
// between sounding peaks (amplitude above 0), handed to the fit of
// phase/phase_fit. mqdump's summaries and mqsynth's default phase rule
// count them alike through here.
#ifndef TRACKWELD_MQFIT_RECORD_LINKS_H
#define TRACKWELD_MQFIT_RECORD_LINKS_H

#include "mqfile/mq_reader.h"
#include "phase/phase_fit.h"

// Counts the links from record to next between sounding peaks.
void fit_record_links(PhaseFit *fit, const MqRecord &record, const MqRecord &next);

#endif

// Digital silence about a frame. A track ramps in over the hop before its
// first frame and out over the hop after its last, so a frame within a hop
// of a silence would carry its sound into it: such a frame has no peaks.
#ifndef TRACKWELD_MQANALYZE_SILENCE_H
#define TRACKWELD_MQANALYZE_SILENCE_H

// Whether centre[-reach] .. centre[reach] hold a run of at least run
// samples whose magnitudes lie below floor.
bool meets_silence(const double *centre, long reach, long run, double floor);

#endif

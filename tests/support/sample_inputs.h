// Small SDIF inputs that exercise many paths of the converter at once, shared
// by the sweep tests and the fuzzing seeds.
#ifndef TRACKWELD_TESTS_SAMPLE_INPUTS_H
#define TRACKWELD_TESTS_SAMPLE_INPUTS_H

#include "support/fixture_builder.h"

// Two streams and frames of several matrices: a long file header, frames of
// the second stream passed over, empty frames and matrices, overlapping rows
// and a peak shared by two matrices.
Bytes multi_stream_sample();

#endif

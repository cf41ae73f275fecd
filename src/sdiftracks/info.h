// The --info summary of an SDIF file: its header, frame types, streams,
// matrix types, time range and grid, and what sdiftracks would do with it.
#ifndef TRACKWELD_SDIFTRACKS_INFO_H
#define TRACKWELD_SDIFTRACKS_INFO_H

#include <cstdio>
#include <string>

#include "sdiftracks/survey.h"

void print_info(FILE *out, const char *path, const InputSurvey *survey, const TracksOptions *options,
                const TracksPlan *plan);

// "1 1NVT frame, 2 1TYP frames, ..." or "nothing".
std::string passed_over_text(const PassedOver *passed);

// "N frames whose size disagrees with their matrices were read by their
// matrices".
std::string by_matrices_text(int64_t frames);

// The name of a matrix data type: "float32", "text" and so on.
std::string data_type_name(int32_t data_type);

#endif

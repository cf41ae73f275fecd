// The names and types under which mqdump shows the ten header values.
#ifndef TRACKWELD_MQDUMP_HEADER_FIELDS_H
#define TRACKWELD_MQDUMP_HEADER_FIELDS_H

#include "mqfile/analysis_header.h"

enum ValueType { VALUE_HEX, VALUE_FLOAT, VALUE_INT };

struct HeaderField {
    const char *name;
    ValueType type;   // values 1, 8 and 9 carry no known number: shown as hex
};

constexpr HeaderField HEADER_FIELDS[HEADER_VALUES] = {
    {"value1", VALUE_HEX},  {"srate", VALUE_FLOAT},        {"duration", VALUE_FLOAT}, {"maxamp", VALUE_FLOAT},
    {"fa", VALUE_FLOAT},    {"frame_period", VALUE_FLOAT}, {"fftlen", VALUE_INT},     {"value8", VALUE_HEX},
    {"value9", VALUE_HEX},  {"nframes", VALUE_INT},
};

#endif

// The mqedit command line: the steps in the order given (an edit file's
// steps where --edits stands), then the MQ file read and the one written.
#ifndef TRACKWELD_MQEDIT_OPTIONS_H
#define TRACKWELD_MQEDIT_OPTIONS_H

#include <cstdio>
#include <string>
#include <vector>

#include "mqedit/edit_steps.h"

struct EditOptions {
    std::vector<EditStep> steps;
    bool help = false;
    bool version = false;
    const char *input = nullptr;
    const char *output = nullptr;
};

// Reads the value text of the step named by its option (without "--", as
// "transpose") into *step; 0, or -1 with the reason in *why ("" when the
// name is no step's).
int take_step_value(const char *name, const char *value, EditStep *step, std::string *why);

// Fills options from argv; 0 on success, -1 after writing the reason to err.
int parse_edit_options(int argc, char **argv, EditOptions *options, FILE *err);

void print_edit_usage(FILE *stream);

#endif

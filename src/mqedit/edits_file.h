// Edit files: the steps of an edit as JSON, so that a program (the page of
// mqdump --html) can write one. The form is set out in mqedit(1):
//   {"mqedit": 1, "steps": [{"band": "100:4000"}, {"transpose": 700, "tracks": "3-9"}]}
#ifndef TRACKWELD_MQEDIT_EDITS_FILE_H
#define TRACKWELD_MQEDIT_EDITS_FILE_H

#include <string>
#include <vector>

#include "mqedit/edit_steps.h"

// Appends the file's steps to *steps; 0, or -1 with the reason in *why.
int read_edits_file(const char *path, std::vector<EditStep> *steps, std::string *why);

#endif

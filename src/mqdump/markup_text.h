// Names in the two markup documents, the --svg picture and the --html page:
// text that keeps the document valid whatever bytes the name holds.
#ifndef TRACKWELD_MQDUMP_MARKUP_TEXT_H
#define TRACKWELD_MQDUMP_MARKUP_TEXT_H

#include <cstdio>

// Writes text as the content of an XML or HTML text node: markup characters
// escaped, bytes outside printable ASCII shown as '?'.
void print_markup_text(FILE *out, const char *text);

#endif

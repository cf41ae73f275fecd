// SDIF error codes and their texts.
#include "sdif/sdif_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

static char system_error_text[256];

// The text of every SdifError code. Only 0 to 2 and 10 are ever set (on
// opening the input: a system error, a bad header, an obsolete version);
// the texts of 3 to 9 stay so that the table reads as the whole list of
// codes, though none of them is ever printed.
static const char *sdif_error_table[] = {
    "Everything's cool",
    system_error_text,
    "Bad SDIF header",
    "Frame header's size is too low for time tag and stream ID",
    "Seek failed while skipping over data",
    "Unknown matrix data type encountered in SDIF_WriteFrame().",
    "",
    "Out of memory",
    "Bad SDIF matrix",
    "Bad SDIF matrix header",
    "Obsolete SDIF file from an old version of SDIF",
};

static int sdif_error_code = SDIF_OK;

void set_sdif_error(int code)
{
    if (code < SDIF_OK || code > SDIF_OBSOLETE_VERSION)
        return;
    if (code == SDIF_SYSTEM_ERROR)
        std::snprintf(system_error_text, sizeof system_error_text, "%s", std::strerror(errno));
    sdif_error_code = code;
}

const char *sdif_error_text()
{
    return sdif_error_table[sdif_error_code];
}

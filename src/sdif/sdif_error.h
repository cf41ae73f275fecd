// The SDIF error state: one process-wide code (0 to 10) with its message
// table, set only while opening the input.
#ifndef TRACKWELD_SDIF_SDIF_ERROR_H
#define TRACKWELD_SDIF_SDIF_ERROR_H

enum SdifError {
    SDIF_OK = 0,
    SDIF_SYSTEM_ERROR = 1,
    SDIF_BAD_HEADER = 2,
    SDIF_FRAME_SIZE_TOO_LOW = 3,
    SDIF_SEEK_FAILED = 4,
    SDIF_UNKNOWN_DATA_TYPE = 5,
    SDIF_NO_TEXT = 6,
    SDIF_OUT_OF_MEMORY = 7,
    SDIF_BAD_MATRIX = 8,
    SDIF_BAD_MATRIX_HEADER = 9,
    SDIF_OBSOLETE_VERSION = 10
};

// Makes code current; for SDIF_SYSTEM_ERROR it also captures the text of the
// system error number left by the last failed call.
void set_sdif_error(int code);
const char *sdif_error_text();

#endif

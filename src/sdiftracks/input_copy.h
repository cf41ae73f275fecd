// The output of a run that changes nothing: the input's bytes copied to the
// output whole, by the kernel where it offers a copy between files, else
// read and written in large blocks.
#ifndef TRACKWELD_SDIFTRACKS_INPUT_COPY_H
#define TRACKWELD_SDIFTRACKS_INPUT_COPY_H

#include <cstdint>

enum InputCopyResult {
    INPUT_COPIED = 0,
    INPUT_COPY_READ_FAILED = -1,    // errno says why
    INPUT_COPY_WRITE_FAILED = -2,   // errno says why
    INPUT_COPY_SHORTER = -3,        // the input ends before length
    INPUT_COPY_LONGER = -4,         // the input goes on past length
};

// Copies the first length bytes of in_fd (from its start, whatever its
// position) to out_fd at its position, and checks that the input holds no
// more. by_kernel false reads and writes the blocks itself throughout, as
// it does anyway where the kernel cannot copy between the two files.
InputCopyResult copy_input_bytes(int in_fd, int out_fd, int64_t length, bool by_kernel);

#endif

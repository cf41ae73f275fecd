// Numbers as text: the shortest decimal form that reads back as the same
// float32, the same on every machine.
#ifndef TRACKWELD_MQDUMP_NUMBER_TEXT_H
#define TRACKWELD_MQDUMP_NUMBER_TEXT_H

constexpr int NUMBER_TEXT_SIZE = 40;

// Writes value into text (NUMBER_TEXT_SIZE bytes) and returns text: "nan",
// "inf" and "-inf" for the values that are not finite.
const char *float_text(float value, char *text);

#endif

// Internal helpers shared by the FIELD_2D file formats: the location line that
// heads a failure report, the exit on failure, and the cell-to-byte mapping of
// the picture writers. Not part of the public interface.
#ifndef FIELD_2D_REPORT_H
#define FIELD_2D_REPORT_H

#include <string>

// "FIELD_2D <operation> <line> : " and a newline; callers pass __LINE__.
std::string fieldLocation(const char* operation, int line);

// Prints the message on standard output, flushes it and ends the process
// with status 1.
[[noreturn]] void fieldFail(const std::string& message);

// A cell in [0, 1] to a byte 0..255: times 255, truncated, clamped; NaN
// gives 0.
unsigned char fieldCellToByte(float value);

#endif

// The frames of a stack, fuzzed through one format as readFieldFile asks it,
// from a memory stream: described, then read at frame 0 and, for a stack, at
// a frame the bytes choose and the last; one past the last must be refused.
// A refusal must give a reason and leave the field untouched; an accepted
// frame must be a field of consistent size, of the size and frame count
// describe gave, and pass the format's own check.
#ifndef FUZZ_FRAMES_H
#define FUZZ_FRAMES_H

#include <cstddef>
#include <cstdint>
#include <functional>

#include "FIELD_FORMAT.h"

// What the format asks of an accepted frame besides (the bytes' size given).
using ACCEPTED_FRAME_CHECK = std::function<void(const LOADED_FIELD& out, size_t size)>;

void fuzzFrames(const FIELD_FORMAT& format, const char* fileName, const uint8_t* data, size_t size,
                const ACCEPTED_FRAME_CHECK& accepted);

#endif

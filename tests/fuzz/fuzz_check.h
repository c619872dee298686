// Shared checks of the field fuzz targets: the field a reader starts from, and
// the invariants it must hold afterwards. A broken invariant aborts, which the
// fuzzer records as a crash with the input that caused it.
#ifndef FUZZ_CHECK_H
#define FUZZ_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FIELD_2D.h"

// A lopsided 3 x 2 field with distinct cells, so a reader that touches it on
// failure is seen.
FIELD_2D startingField();

// Aborts with `what` on standard error when `holds` is false.
void require(bool holds, const char* what);

// After a failed read: a message ending in a newline, and the field exactly as
// startingField() made it.
void requireRefused(const FIELD_2D& field, const std::string& message);

// After a successful read: the size is consistent and every cell can be read.
// With `unitRange` every cell must also lie in [0, 1].
void requireConsistent(const FIELD_2D& field, bool unitRange);

// The fuzzer's bytes as a read-only stream, or null when the C library cannot
// make one.
FILE* openBytes(const uint8_t* data, size_t size);

#endif

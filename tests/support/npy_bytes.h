// The bytes of a version 1.0 .npy up to its data, for tests and benchmarks
// that write .npy files byte by byte: the magic, the version, the header's
// length and the header dictionary, padded with spaces and a newline as
// numpy pads it (the data starts on a multiple of 64 bytes).
#ifndef TEST_SUPPORT_NPY_BYTES_H
#define TEST_SUPPORT_NPY_BYTES_H

#include <string>

// `dict` is the header's Python literal: "{'descr': '<f4', ...}".
std::string npyPreamble(const std::string& dict);

#endif

// The formats the field library reads itself (PNG, JPEG, the raw field
// file), and what their readers share. Internal to the library.
#ifndef BUILTIN_FORMATS_H
#define BUILTIN_FORMATS_H

#include <cstdio>
#include <memory>
#include <string>

#include "FIELD_FORMAT.h"

struct FILE_CLOSER {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FILE_HANDLE = std::unique_ptr<FILE, FILE_CLOSER>;

const FIELD_FORMAT& pngFormat();
const FIELD_FORMAT& jpegFormat();
const FIELD_FORMAT& rawFieldFormat();
// Whether a file of `length` bytes starting with `head` (`got` bytes of it)
// can be a raw field: its header's size matches its length (else the reason).
bool rawFieldHeaderFits(const unsigned char* head, size_t got, long long length,
                        std::string& reason);

// The PNG reader with the size the picture must have (>= 0) or any (-1).
bool readPngStream(FILE* file, int expectedX, int expectedY, long long bytesPerCell,
                   LOADED_FIELD& out, std::string& reason);
bool isPngSignature(const unsigned char* head, size_t length);

// Grey value of a pixel of `channels` samples of 8 or 16 bits (big-endian):
// the sample over its largest value, or the unweighted mean of the first
// three channels.
float pixelValue(const unsigned char* pixel, int channels, bool sixteen);

#endif

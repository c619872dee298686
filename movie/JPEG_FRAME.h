// compressJpegFrame: one frame of top-down RGB rows as a complete baseline JPEG
// stream, written with a compressor of its own straight at the file's current
// position. A libjpeg error (a full disk, say) comes back as false with a
// message instead of ending the process.
#pragma once

#include <cstdio>
#include <string>

bool compressJpegFrame(FILE* file, unsigned char* const* rows, int width, int height, int quality,
                       std::string& failure);

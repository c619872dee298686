// readBytes and writeBytes over stdio.
#include "file_bytes.h"

#include <cstdio>
#include <stdexcept>

std::vector<unsigned char> readBytes(const std::string& fileName) {
  FILE* file = std::fopen(fileName.c_str(), "rb");
  if (file == nullptr)
    throw std::runtime_error("cannot read " + fileName);
  std::vector<unsigned char> bytes;
  unsigned char buffer[4096];
  size_t got;
  // A count of 0 means either end of file or a read error, so ferror must tell them apart before
  // the file is closed.
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
    bytes.insert(bytes.end(), buffer, buffer + got);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed)
    throw std::runtime_error("cannot read " + fileName);
  return bytes;
}

void writeBytes(const std::string& fileName, const std::vector<unsigned char>& bytes) {
  FILE* file = std::fopen(fileName.c_str(), "wb");
  if (file == nullptr)
    throw std::runtime_error("cannot write " + fileName);
  // Empty input skips fwrite and leaves an empty file, since opening with "wb" already truncated
  // it.
  const bool written =
      bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first so the file is closed even after a short write; it also flushes, so its
  // failure can mean lost bytes.
  if (std::fclose(file) != 0 || !written)
    throw std::runtime_error("cannot write " + fileName);
}

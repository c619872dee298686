/*
 * Pads the dictionary before writing its length, because that little-endian count takes in the
 * spaces and the newline.
 */
#include "npy_bytes.h"

std::string npyPreamble(const std::string& dict) {
  std::string header = dict;
  header.append((64 - (10 + header.size() + 1) % 64) % 64, ' ');
  header += '\n';
  std::string bytes = "\x93NUMPY";
  bytes += '\x01';
  bytes += '\x00';
  bytes += static_cast<char>(header.size() & 0xff);
  bytes += static_cast<char>(header.size() >> 8);
  return bytes + header;
}

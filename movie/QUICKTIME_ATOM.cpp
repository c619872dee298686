// The scoped atom writer: placeholder on creation, size patch at scope end.
#include "QUICKTIME_ATOM.h"

#include <cerrno>
#include <cstring>

void WRITE_STATUS::note(const char* what, int errorNumber) {
  if (failed()) {
    return;
  }
  reason = what;
  reason += ": ";
  reason += errorNumber != 0 ? std::strerror(errorNumber) : "stream error";
}

void WRITE_STATUS::note(const std::string& what) {
  if (!failed()) {
    reason = what;
  }
}

QUICKTIME_ATOM::QUICKTIME_ATOM(FILE* file, const char type[4], WRITE_STATUS& status)
    : _file(file), _start(std::ftell(file)), _size{0, 0, 0, 0}, _status(status) {
  if (_start < 0) {
    _status.note("could not tell the position", errno);
  }
  if (std::fwrite(_size, 1, 4, _file) != 4 || std::fwrite(type, 1, 4, _file) != 4) {
    _status.note("could not write", errno);
  }
}

QUICKTIME_ATOM::~QUICKTIME_ATOM() {
  // A write error of the contents shows up here at the latest, while errno
  // still tells why.
  if (std::ferror(_file)) {
    _status.note("could not write", errno);
  }
  if (_start < 0) {
    return;
  }
  const long end = std::ftell(_file);
  if (end < 0) {
    _status.note("could not tell the position", errno);
    return;
  }
  const unsigned long size = static_cast<unsigned long>(end - _start) & 0xFFFFFFFFul;
  _size[0] = static_cast<unsigned char>(size >> 24);
  _size[1] = static_cast<unsigned char>(size >> 16);
  _size[2] = static_cast<unsigned char>(size >> 8);
  _size[3] = static_cast<unsigned char>(size);
  if (std::fseek(_file, _start, SEEK_SET) != 0) {
    // A seek first flushes the buffer; a full disk fails it there.
    _status.note(std::ferror(_file) ? "could not write" : "could not seek", errno);
    return;
  }
  if (std::fwrite(_size, 1, 4, _file) != 4) {
    _status.note("could not write", errno);
  }
  if (std::fseek(_file, 0, SEEK_END) != 0) {
    _status.note(std::ferror(_file) ? "could not write" : "could not seek", errno);
  }
}

// The scoped atom writer: placeholder on creation, size patch at scope end.
#include "QUICKTIME_ATOM.h"

#include <cerrno>
#include <cstring>

namespace {

// `value` big-endian in `count` bytes.
void bigEndian(uint64_t value, unsigned char* bytes, int count) {
  for (int k = count - 1; k >= 0; --k) {
    bytes[k] = static_cast<unsigned char>(value);
    value >>= 8;
  }
}

}  // namespace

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

QUICKTIME_ATOM::QUICKTIME_ATOM(FILE* file, const char type[4], WRITE_STATUS& status, ATOM_SIZE form)
    : _file(file), _form(form), _start(ftello(file)), _status(status) {
  std::memcpy(_type, type, 4);
  if (_start < 0) {
    _status.note("could not tell the position", errno);
  }
  // The large form's size field says 1: the real size follows the type.
  unsigned char head[16] = {0};
  if (_form == ATOM_SIZE::kLarge) {
    head[3] = 1;
  }
  std::memcpy(head + 4, type, 4);
  const size_t bytes = static_cast<size_t>(headBytes(_form));
  if (std::fwrite(head, 1, bytes, _file) != bytes) {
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
  const off_t end = ftello(_file);
  if (end < 0) {
    _status.note("could not tell the position", errno);
    return;
  }
  const uint64_t size = static_cast<uint64_t>(end - _start);
  unsigned char field[8];
  off_t at = _start;
  int width = 4;
  if (_form == ATOM_SIZE::kLarge) {
    at += 8;
    width = 8;
  } else if (size > 0xFFFFFFFFull) {
    _status.note("the " + std::string(_type, 4) +
                 " atom passes 4 GiB, more than its size field holds");
    return;
  }
  bigEndian(size, field, width);
  if (fseeko(_file, at, SEEK_SET) != 0) {
    // A seek first flushes the buffer; a full disk fails it there.
    _status.note(std::ferror(_file) ? "could not write" : "could not seek", errno);
    return;
  }
  if (std::fwrite(field, 1, static_cast<size_t>(width), _file) != static_cast<size_t>(width)) {
    _status.note("could not write", errno);
  }
  if (fseeko(_file, 0, SEEK_END) != 0) {
    _status.note(std::ferror(_file) ? "could not write" : "could not seek", errno);
  }
}

#include "NPY_FORMAT.h"

namespace {

class NPY_FORMAT : public FIELD_FORMAT {
 public:
  std::string article() const override { return "a NPY file"; }
  bool identifies(const unsigned char*, size_t) const override { return false; }
  bool read(const FIELD_FILE_REQUEST&, LOADED_FIELD&, std::string& reason) const override {
    reason = "not read yet";
    return false;
  }
};

}  // namespace

const FIELD_FORMAT& npyFormat() {
  static const NPY_FORMAT format;
  return format;
}

bool writeNpy(FILE*, const FIELD_2D&, std::string& reason) {
  reason = "not written yet";
  return false;
}

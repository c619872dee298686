#include "FITS_FORMAT.h"

namespace {

class FITS_FORMAT : public FIELD_FORMAT {
 public:
  std::string article() const override { return "a FITS file"; }
  bool identifies(const unsigned char*, size_t) const override { return false; }
  bool read(const FIELD_FILE_REQUEST&, LOADED_FIELD&, std::string& reason) const override {
    reason = "not read yet";
    return false;
  }
};

}  // namespace

const FIELD_FORMAT& fitsFormat() {
  static const FITS_FORMAT format;
  return format;
}

bool writeFits(FILE*, const FIELD_2D&, std::string& reason) {
  reason = "not written yet";
  return false;
}

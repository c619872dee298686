#include "HDF5_FORMAT.h"

namespace {

class HDF5_FORMAT : public FIELD_FORMAT {
 public:
  std::string article() const override { return "a HDF5 file"; }
  bool identifies(const unsigned char*, size_t) const override { return false; }
  bool read(const FIELD_FILE_REQUEST&, LOADED_FIELD&, std::string& reason) const override {
    reason = "not read yet";
    return false;
  }
};

}  // namespace

const FIELD_FORMAT& hdf5Format() {
  static const HDF5_FORMAT format;
  return format;
}

/*
 * Builds a complete HDF5 file in memory, row by row, then copies its bytes to the caller's FILE.
 * Frames are pulled in rising order through one FRAME_PULL, and hdf5LibraryLock is held from the
 * first library call to the return. Handles live in HANDLES, so every return path closes what was
 * opened.
 */
#include "HDF5_WRITER.h"

#include <hdf5.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "HDF5_FORMAT.h"

namespace {

// Closes each handle it holds, last made first.
struct HANDLES {
  // A handle stays -1 until it is made, so a return halfway through the setup closes just those
  // that exist.
  hid_t fileAccess = -1, file = -1, space = -1, dataset = -1, memory = -1;
  ~HANDLES() {
    if (memory >= 0)
      H5Sclose(memory);
    if (dataset >= 0)
      H5Dclose(dataset);
    if (space >= 0)
      H5Sclose(space);
    if (file >= 0)
      H5Fclose(file);
    if (fileAccess >= 0)
      H5Pclose(fileAccess);
  }
};

}  // namespace

bool writeHdf5(FILE* file, int frames, bool stack, const FRAME_SOURCE& source,
               std::string& reason) {
  // libhdf5 is not thread-safe: no reader forks while it is in use here
  std::lock_guard<std::mutex> hold(hdf5LibraryLock());
  // Stops libhdf5 from printing its error stack; failures are told through `reason` instead.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  FRAME_PULL pull(frames, source);
  FIELD_2D frame;
  // Frame 0 comes before any HDF5 object because its size sets the dataset's shape.
  if (!pull.pull(0, frame, reason)) {
    return false;
  }
  const hsize_t width = static_cast<hsize_t>(frame.xRes());
  const hsize_t height = static_cast<hsize_t>(frame.yRes());
  const int rank = stack ? 3 : 2;
  const hsize_t shape[3] = {static_cast<hsize_t>(frames), height, width};
  const hsize_t* dims = stack ? shape : shape + 1;
  HANDLES h;
  std::vector<unsigned char> image;
  // The core driver keeps the file in memory, growing by 1 MiB at a time; its last argument 0
  // means no "field.h5" is written to disk. The chain stops at the first failure.
  bool ok = (h.fileAccess = H5Pcreate(H5P_FILE_ACCESS)) >= 0 &&
            H5Pset_fapl_core(h.fileAccess, 1 << 20, 0) >= 0 &&
            (h.file = H5Fcreate("field.h5", H5F_ACC_TRUNC, H5P_DEFAULT, h.fileAccess)) >= 0 &&
            (h.space = H5Screate_simple(rank, dims, nullptr)) >= 0 &&
            (h.dataset = H5Dcreate2(h.file, "data", H5T_IEEE_F32LE, h.space, H5P_DEFAULT,
                                    H5P_DEFAULT, H5P_DEFAULT)) >= 0 &&
            (h.memory = H5Screate_simple(1, &width, nullptr)) >= 0;
  for (int t = 0; ok && t < (stack ? frames : 1); t++) {
    if (t > 0 && !pull.pull(t, frame, reason)) {
      return false;
    }
    for (hsize_t r = 0; ok && r < height; r++) {
      // dataset row r is the field's row H-1-r
      const float* cells = frame.data() + (height - 1 - r) * width;
      const hsize_t start[3] = {static_cast<hsize_t>(t), r, 0};
      const hsize_t count[3] = {1, 1, width};
      // One row is selected per write. Without a stack the arrays are entered at their second
      // element, which drops the frame index and leaves (r, 0) and (1, W).
      ok = H5Sselect_hyperslab(h.space, H5S_SELECT_SET, stack ? start : start + 1, nullptr,
                               stack ? count : count + 1, nullptr) >= 0 &&
           H5Dwrite(h.dataset, H5T_NATIVE_FLOAT, h.memory, h.space, H5P_DEFAULT, cells) >= 0;
    }
  }
  ssize_t size = -1;
  // The flush brings buffered data into the image before it is taken. The first H5Fget_file_image
  // call, without a buffer, only tells the size; the second must fill exactly that many bytes.
  ok = ok && H5Fflush(h.file, H5F_SCOPE_GLOBAL) >= 0 &&
       (size = H5Fget_file_image(h.file, nullptr, 0)) > 0;
  if (ok) {
    image.resize(static_cast<size_t>(size));
    ok = H5Fget_file_image(h.file, image.data(), image.size()) == size;
  }
  if (!ok) {
    reason = "libhdf5 could not make the file";
    return false;
  }
  if (std::fwrite(image.data(), 1, image.size(), file) != image.size() || std::fflush(file) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
}

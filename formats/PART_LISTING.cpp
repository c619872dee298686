/*
 * Picks the array to read from a file of several when none is named, by counting the parts that
 * can be read as one frame or a stack of frames, and words the list of parts that explains a
 * refusal.
 */
#include "PART_LISTING.h"

#include "NUMPY_DTYPE.h"

namespace {

// A part with trouble is left out whatever its shape says, since its header could not be read.
bool holdsFrames(const PART_ENTRY& part) {
  return part.trouble.empty() && (part.shape.size() == 2 || part.shape.size() == 3);
}

}  // namespace

std::string partListing(const std::vector<PART_ENTRY>& parts) {
  const size_t shown = 40;
  std::string text;
  for (size_t i = 0; i < parts.size() && i < shown; i++) {
    const PART_ENTRY& part = parts[i];
    text +=
        (i > 0 ? ", " : "") + part.name + " " +
        (part.trouble.empty() ? shapeText(part.shape) + " " + part.type : "(" + part.trouble + ")");
  }
  // With 43 parts the first 40 are listed and " and 3 more" follows.
  if (parts.size() > shown) {
    text += " and " + std::to_string(parts.size() - shown) + " more";
  }
  return text;
}

bool chooseUnnamedPart(const std::vector<PART_ENTRY>& parts, const std::string& fileName,
                       size_t& chosen, std::string& reason) {
  // Tested before holdsFrames is asked, so a lone part is chosen even when it is 1-D or has
  // trouble.
  if (parts.size() == 1) {
    chosen = 0;
    return true;
  }
  size_t candidates = 0;
  for (size_t i = 0; i < parts.size(); i++) {
    if (holdsFrames(parts[i])) {
      // Overwritten by each candidate, so chosen has meaning only when the function returns true.
      chosen = i;
      candidates++;
    }
  }
  if (candidates == 1) {
    return true;
  }
  if (parts.empty()) {
    reason = "it holds no array";
  } else if (candidates == 0) {
    reason = "it holds no 2-D or 3-D array (" + partListing(parts) + ")";
  } else {
    std::vector<PART_ENTRY> framed;
    for (const PART_ENTRY& part : parts) {
      if (holdsFrames(part)) {
        framed.push_back(part);
      }
    }
    // At least two candidates got here, so framed[0] exists.
    reason = "it holds several 2-D or 3-D arrays: " + partListing(framed) + "; name one as " +
             fileName + ":" + framed[0].name;
  }
  return false;
}

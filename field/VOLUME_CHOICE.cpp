/*
 * Decides whether a described file is read as volumes or as 2-D frames, puts that choice into
 * words, and lists the indices to process. The spectrum functions describe the inputs first, since
 * the later checks read the layout this fills, and stop at the first failure with its message in
 * error.
 */
#include "VOLUME_CHOICE.h"

// Several volumes decide it alone. A single one of depth 64 counts only when asked for or when the
// file names a depth axis; a single plane gives false even when asked.
bool takenAsVolumes(const VOLUME_FILE_LAYOUT& layout, bool asked) {
  return layout.volumes > 1 || (layout.depth > 1 && (asked || !layout.info.depthAxis.empty()));
}

std::string takenAsWords(const VOLUME_FILE_LAYOUT& layout, bool asVolumes) {
  const std::string plane = std::to_string(layout.width) + " x " + std::to_string(layout.height);
  const std::string box = plane + " x " + std::to_string(layout.depth) + " cells";
  if (asVolumes) {
    return layout.volumes > 1
               ? "a stack of " + std::to_string(layout.volumes) + " volumes of " + box
               : "a volume of " + box;
  }
  return layout.depth > 1
             ? "a stack of " + std::to_string(layout.depth) + " frames of " + plane + " cells"
             : "a field of " + plane + " cells";
}

// The message starts with a space because chooseSpectrumInput puts it straight after a colon.
bool checkComponentCount(size_t count, bool volume, std::string& error) {
  if (volume && count != 3) {
    error = " the energy spectrum of a volume needs three components (u, v, w), not " +
            std::to_string(count) + (count == 1 ? ": name them as FILE:/u,/v,/w" : "");
    return false;
  }
  if (!volume && count != 2) {
    error = count == 3
                ? std::string(
                      " three components make a volume's vector field: add "
                      "--volume (the energy spectrum of 2-D frames takes "
                      "two, u and v)")
                : " the energy spectrum of 2-D frames needs two components (u, v), "
                  "not " +
                      std::to_string(count) + (count == 1 ? ": name them as FILE:/u,/v" : "");
    return false;
  }
  return true;
}

namespace {

// The frames or volumes of a described `layout` kept (chooseSpectrumFrames).
bool framesOf(const std::string& name, const VOLUME_FILE_LAYOUT& layout, bool volume, int frame,
              std::vector<int>& frames, std::string& error) {
  const std::string planes = std::to_string(layout.width) + " x " + std::to_string(layout.height);
  int count = 0;
  if (volume) {
    // Only a lone plane is refused: 5 volumes of depth 1 still count as 5 volumes.
    if (layout.volumes == 1 && layout.depth == 1) {
      error = " Cannot take " + name + " as a volume: it holds one 2-D field of " + planes +
              " cells; --volume reads a 3-D dataset (D, H, W) (leave it out for the field's "
              "2-D profile)";
      return false;
    }
    count = layout.volumes;
  } else {
    // Reached only through chooseSpectrumFrames, as chooseSpectrumInput turns volume on whenever
    // there are several.
    if (layout.volumes > 1) {
      error = " Cannot take " + name + " as 2-D frames: it holds " +
              std::to_string(layout.volumes) + " volumes of " + std::to_string(layout.depth) +
              " planes (a 4-D array (T, D, H, W)); add --volume";
      return false;
    }
    count = layout.depth;
  }
  const char* what = volume ? "volume" : "frame";
  // Indices count from 0, so frame 4 of 4 is refused; a negative frame passes and means all of
  // them.
  if (frame >= count) {
    error = " Cannot read " + name + ": it holds " + std::to_string(count) + " " + what +
            (count == 1 ? "" : "s") + ", and " + what + " " + std::to_string(frame) +
            " is not one of them (" + what + "s count from 0)";
    return false;
  }
  frames.clear();
  // With a count of 4, frame -1 gives 0, 1, 2, 3 and frame 2 gives just 2.
  for (int t = frame < 0 ? 0 : frame; t < (frame < 0 ? count : frame + 1); t++) {
    frames.push_back(t);
  }
  return true;
}

}  // namespace

bool chooseSpectrumFrames(const std::vector<std::string>& inputs, bool volume, int frame,
                          VOLUME_FILE_LAYOUT& layout, std::vector<int>& frames,
                          std::string& error) {
  return describeComponentFiles(inputs, layout, error) &&
         framesOf(inputs[0], layout, volume, frame, frames, error);
}

bool chooseSpectrumInput(const std::string& name, const std::vector<std::string>& inputs,
                         bool asked, bool energy, int frame, VOLUME_FILE_LAYOUT& layout,
                         bool& volume, std::vector<int>& frames, std::string& error) {
  if (!describeComponentFiles(inputs, layout, error)) {
    return false;
  }
  // Not the same as takenAsVolumes(layout, asked): a lone plane asked for as a volume stays a
  // volume here, so framesOf reports the mismatch instead of the request being dropped silently.
  volume = asked || takenAsVolumes(layout, false);
  std::string wrong;
  // Needs volume settled first, as it decides between two and three components.
  if (energy && !checkComponentCount(inputs.size(), volume, wrong)) {
    error = " Cannot take the vector field of " + name + ":" + wrong;
    return false;
  }
  return framesOf(inputs[0], layout, volume, frame, frames, error);
}

// A file that cannot be described also gives false and its error is dropped, so false does not
// prove that the input holds frames.
bool namesVolumes(const std::string& input) {
  VOLUME_FILE_LAYOUT layout;
  std::string error;
  return describeVolumeFile(input, layout, error) && takenAsVolumes(layout, false);
}

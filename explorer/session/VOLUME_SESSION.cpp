/*
 * Keeps an open volume, its three slices and the two panes in step. openVolume reads the cells,
 * transforms them and works out the profile and the extremes. Openings, slice moves and clicks end
 * in showInModel, which rebuilds the model's montage and raises `revision`. updateVolumePanes
 * compares that counter, the filter and the views with what was last shown, and redraws on a
 * difference. updateVolumePanes, volumeReadout, refuseVolumePaint and clickVolumeAt use
 * session.volume without a test, so a volume must be open before they are called.
 */
#include "VOLUME_SESSION.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "EXPLORER_SESSION.h"
#include "EXPLORER_VIEWER.h"
#include "NPY_FORMAT.h"
#include "OUTPUT_FILES.h"
#include "PANE_LAYOUT.h"
#include "SESSION_MESSAGES.h"
#include "SHELL_PROFILE.h"
#include "SPECTROGRAM_VIEW.h"
#include "VOLUME_FILTER.h"
#include "VOLUME_SESSION_ANALYSIS.h"

namespace {

// Indexed by the value of the SLICE enumerator, so the order here must match the enum's.
const char* const kSliceNames[] = {"xy", "xz", "yz"};

// What a cell of a volume read for the window costs: its float, the
// spectrum's doubles and the montage's share.
const long long kVolumeBytesPerCell = 24;

const char* sliceName(SLICE slice) {
  return kSliceNames[static_cast<int>(slice)];
}

// The coordinate a slice is fixed at, and its name.
int& sliceAt(VOLUME_SLICES& s, SLICE slice, char& axis) {
  // The letter is the axis missing from the slice's name, such as y for xz. The reference points
  // into `s`, which is how moveSlice changes the coordinate.
  axis = slice == SLICE::XY ? 'z' : slice == SLICE::XZ ? 'y' : 'x';
  return slice == SLICE::XY ? s.z : slice == SLICE::XZ ? s.y : s.x;
}

std::string sliceWords(VOLUME_STATE& v, SLICE slice) {
  char axis = 'z';
  const int at = sliceAt(v.slices, slice, axis);
  return std::string(sliceName(slice)) + " at " + axis + " = " + std::to_string(at);
}

std::string positionWords(const VOLUME_SLICES& s) {
  return "(x, y, z) = (" + std::to_string(s.x) + ", " + std::to_string(s.y) + ", " +
         std::to_string(s.z) + ")";
}

// The model's picture: the montage of the field's slices as read, so that
// the camera lays it out and the readout reads its cells.
void showInModel(EXPLORER_SESSION& session) {
  VOLUME_STATE& v = *session.volume;
  LOADED_FIELD picture;
  const FIELD_3D& f = v.field;
  picture.cells = volumeMontage(v.montage, v.slices.x, v.slices.y, v.slices.z,
                                [&](int x, int y, int z) { return f(x, y, z); });
  // The info is the file's, corrected for what the model now holds: one frame, with the non-finite
  // cells of the montage counted rather than those of the whole volume.
  picture.info = v.layout.info;
  picture.info.frames = 1;
  picture.info.missingCells = 0;
  for (int i = 0; i < picture.cells.totalCells(); i++) {
    picture.info.missingCells += std::isfinite(picture.cells[i]) ? 0 : 1;
  }
  picture.info.missingCounted = true;
  session.model.adopt(std::move(picture), v.fileName);
  // This is what makes updateVolumePanes draw again; without it a new slice position would not
  // reach the panes.
  v.revision++;
}

void moveSlice(EXPLORER_SESSION& session, int step) {
  VOLUME_STATE& v = *session.volume;
  char axis = 'z';
  int& at = sliceAt(v.slices, v.slices.current, axis);
  const int extent = axis == 'x' ? v.field.xRes() : axis == 'y' ? v.field.yRes() : v.field.zRes();
  // Clamped to the volume: with an extent of 36, a step of 1 from 35 stays at 35. The picture is
  // rebuilt and the position said even then.
  at = std::max(0, std::min(extent - 1, at + step));
  showInModel(session);
  say(session,
      " Slice " + sliceWords(v, v.slices.current) + " (of " + std::to_string(extent) + ")");
}

void nextSlice(EXPLORER_SESSION& session) {
  VOLUME_STATE& v = *session.volume;
  // The remainder wraps from the third slice to the first. The revision is not raised, since the
  // montage depends on x, y and z and not on which slice is current.
  v.slices.current = static_cast<SLICE>((static_cast<int>(v.slices.current) + 1) % 3);
  say(session, " Current slice " + sliceWords(v, v.slices.current) + ": [ and ] move it");
}

// The shell profile of every volume of the stack not yet seen, each read
// and transformed in turn.
void fillHistory(EXPLORER_SESSION& session) {
  VOLUME_STATE& v = *session.volume;
  // One spectrum and one analyser serve the whole loop. Both are local, so the open volume's own
  // spectrum is left alone.
  REAL_FFT_3D spectrum;
  VOLUME_ANALYSER analyser;
  for (int t = 0; t < v.history.frames(); t++) {
    // Profiles already made are skipped, so the whole stack is read once and later calls cost
    // little until the history is reset.
    if (v.history.known(t)) {
      continue;
    }
    FIELD_3D field;
    std::string error;
    VOLUME_READ_OPTIONS options;
    options.volume = t;
    options.bytesPerCell = kVolumeBytesPerCell;
    // A failed read ends the filling. The profiles made so far are kept, and the next call tries
    // again from the first volume still unknown.
    if (!readVolumeFile(v.fileName, field, error, options)) {
      say(session, error);
      return;
    }
    analyser.analyse(field, v.analysis, spectrum);
    v.history.setProfile(t, shellProfile(spectrum));
  }
}

// The extremes of the finite cells(x, y, z) over the whole volume.
void extremesOf(const VOLUME_STATE& v, const std::function<double(int, int, int)>& cells,
                double& low, double& high) {
  // Low starts at +infinity and high at -infinity, so the first finite cell sets both. If no cell
  // is finite they stay inverted, and the test at the end falls back to 0 and 1.
  low = std::numeric_limits<double>::infinity();
  high = -low;
  for (int z = 0; z < v.field.zRes(); z++) {
    for (int y = 0; y < v.field.yRes(); y++) {
      for (int x = 0; x < v.field.xRes(); x++) {
        const double c = cells(x, y, z);
        if (std::isfinite(c)) {
          low = std::min(low, c);
          high = std::max(high, c);
        }
      }
    }
  }
  if (!(high >= low)) {
    low = 0;
    high = 1;
  }
}

}  // namespace

std::vector<SHOWN_VIEW_FILE> volumeViewFiles(const VOLUME_STATE& v) {
  const VOLUME_SLICES& s = v.slices;
  const FIELD_3D& f = v.field;
  const REAL_FFT_3D& F = shownSpectrum(v);
  std::vector<SHOWN_VIEW_FILE> files;
  for (SLICE slice : {SLICE::XY, SLICE::XZ, SLICE::YZ}) {
    // The writers below own their data, the planes through shared pointers and the bins by copy,
    // so they still write these views if the slices move before they run.
    auto field = std::make_shared<FIELD_2D>(volumeSlice(
        v.montage, slice, s.x, s.y, s.z, [&](int x, int y, int z) { return f(x, y, z); }));
    auto plane = std::make_shared<FIELD_2D>(
        volumeSlice(v.montage, slice, F.xRes() / 2, F.yRes() / 2, F.zRes() / 2,
                    [&](int x, int y, int z) { return spectrumPlaneValue(F, x, y, z); }));
    const std::string name = sliceName(slice);
    files.push_back({"volume_" + name + "_", ".npy", [field](FILE* file, std::string& reason) {
                       return writeNpy(file, *field, reason);
                     }});
    files.push_back({"volume_k" + name + "_", ".npy", [plane](FILE* file, std::string& reason) {
                       return writeNpy(file, *plane, reason);
                     }});
  }
  const std::vector<PROFILE_BIN> bins = v.profile;
  files.push_back({"volume_profile_", ".csv", [bins](FILE* file, std::string& reason) {
                     return writeProfileCsv(file, bins, reason);
                   }});
  return files;
}

std::string volumeWords(const VOLUME_STATE& v) {
  const std::string box = std::to_string(v.field.xRes()) + " x " + std::to_string(v.field.yRes()) +
                          " x " + std::to_string(v.field.zRes()) + " cells";
  if (v.layout.volumes > 1) {
    return "volume " + std::to_string(v.volume) + " of a stack of " +
           std::to_string(v.layout.volumes) + " volumes of " + box;
  }
  return "a volume of " + box;
}

std::string volumePanelWords(const VOLUME_STATE& v) {
  // A copy, because sliceAt needs slices it may change and `v` is const.
  VOLUME_SLICES s = v.slices;
  char axis = 'z';
  const int at = sliceAt(s, s.current, axis);
  return volumeWords(v) + "; slices through " + positionWords(s) + ", current " +
         sliceName(s.current) + " (" + axis + " = " + std::to_string(at) + ")";
}

// The reference is into the session: opening another volume or changing the analysis alters what
// it shows, so a caller that needs the old bins must copy them.
const std::vector<PROFILE_BIN>& shownProfile(const EXPLORER_SESSION& session) {
  return session.volume ? session.volume->profile : session.model.profile();
}

bool openVolume(EXPLORER_SESSION& session, const std::string& fileName,
                const VOLUME_FILE_LAYOUT& layout, int index) {
  // Tested before anything is read, so an index past the end leaves the volume on show as it was.
  if (index >= layout.volumes) {
    say(session, " There is no volume " + std::to_string(index) + ": " + fileName + " holds " +
                     std::to_string(layout.volumes) + " (from 0)");
    return false;
  }
  // Read into a local field first, so that a failed read returns with the session's volume still
  // whole.
  FIELD_3D field;
  std::string error;
  VOLUME_READ_OPTIONS options;
  options.volume = index;
  options.bytesPerCell = kVolumeBytesPerCell;
  if (!readVolumeFile(fileName, field, error, options)) {
    say(session, error);
    return false;
  }
  // Has to be compared before v.field is replaced below. Equal sizes let the slices and the
  // montage layout stand.
  const bool same = session.volume && session.volume->field.xRes() == field.xRes() &&
                    session.volume->field.yRes() == field.yRes() &&
                    session.volume->field.zRes() == field.zRes();
  if (!session.volume) {
    session.volume = std::make_unique<VOLUME_STATE>();
  }
  VOLUME_STATE& v = *session.volume;
  // The profiles belong to one file. Stepping through the same stack keeps those already made,
  // while another name or another number of volumes discards them.
  if (v.fileName != fileName || v.history.frames() != layout.volumes) {
    v.history.reset(layout.volumes);
  }
  v.fileName = fileName;
  v.layout = layout;
  v.volume = index;
  v.field = std::move(field);
  // The order matters: analyseVolume works from the new field and its transform, and the history
  // then takes the profile it leaves.
  v.spectrum.forward(v.field);
  analyseVolume(v);
  v.history.setProfile(index, v.profile);
  // The filtered cells came from the previous volume, so they must be made again even if the
  // filter is the same.
  v.filteredMade = false;
  const FIELD_3D& read = v.field;
  // Taken once over the whole volume, so that a colour keeps its value in the plain picture while
  // the slices move.
  extremesOf(
      v, [&](int x, int y, int z) { return read(x, y, z); }, v.low, v.high);
  if (!same) {  // slices through the centre; a stack's next volume keeps them
    v.slices.x = v.field.xRes() / 2;
    v.slices.y = v.field.yRes() / 2;
    v.slices.z = v.field.zRes() / 2;
    v.montage = montageLayout(v.field.xRes(), v.field.yRes(), v.field.zRes());
  }
  showInModel(session);
  say(session,
      " Read " + fileName + ": " + volumeWords(v) + ", slices through " + positionWords(v.slices));
  return true;
}

bool updateVolumePanes(EXPLORER_SESSION& session) {
  VOLUME_STATE& v = *session.volume;
  const FREQUENCY_FILTER& filter = session.model.filter();
  // A filter that passes everything falls back to the plain picture, and a spectrogram needs at
  // least two volumes. These effective views, not the ones asked for, are compared and stored, so
  // a switch between choices that look the same redraws nothing.
  const bool filtering = !filter.passesAll() && (session.spaceView == VIEW::FILTERED ||
                                                 session.spaceView == VIEW::DIFFERENCE);
  const VIEW spaceView = filtering ? session.spaceView : VIEW::PICTURE;
  const bool spectrogram = session.spectrumView == VIEW::SPECTROGRAM && v.layout.volumes > 1;
  const VIEW spectrumView = spectrogram ? VIEW::SPECTROGRAM : VIEW::MAGNITUDE;
  if (v.shown == v.revision && v.shownFilter == filter && v.shownSpace == spaceView &&
      v.shownSpectrum == spectrumView) {
    return false;
  }
  // Comes after the early return because it may read and transform every other volume of the
  // stack.
  if (spectrogram) {
    fillHistory(session);
  }
  // Moving a slice reuses the filtered volume; a newly read volume or a changed filter makes it
  // again.
  if (filtering && (!v.filteredMade || v.filteredWith != filter)) {
    std::vector<double> g;
    filteredVolume(v.spectrum, filter, g);
    v.filtered.resizeAndWipe(v.field.xRes(), v.field.yRes(), v.field.zRes());
    for (long long i = 0; i < v.filtered.totalCells(); i++) {
      v.filtered[i] = static_cast<float>(g[static_cast<size_t>(i)]);
    }
    v.filteredWith = filter;
    v.filteredMade = true;
  }
  // the field, its filtered g, or the difference f - g, over their extremes
  // (the difference's symmetric about 0, as the diverging map has it)
  const FIELD_3D& f = v.field;
  const FIELD_3D& g = v.filtered;
  // `g` is read only in the filtered and difference views, which are chosen only when the step
  // above has made it.
  const std::function<double(int, int, int)> cell =
      spaceView == VIEW::FILTERED
          ? std::function<double(int, int, int)>([&](int x, int y, int z) { return g(x, y, z); })
      : spaceView == VIEW::DIFFERENCE
          ? std::function<double(int, int, int)>(
                [&](int x, int y, int z) { return static_cast<double>(f(x, y, z)) - g(x, y, z); })
          : std::function<double(int, int, int)>([&](int x, int y, int z) { return f(x, y, z); });
  double low = v.low, high = v.high;
  if (spaceView != VIEW::PICTURE) {
    extremesOf(v, cell, low, high);
    if (spaceView == VIEW::DIFFERENCE) {
      // Extremes of -2 and 5 become -5 and 5, so a difference of 0 scales to 0.5, the middle of
      // the map.
      high = std::max(std::fabs(low), std::fabs(high));
      low = -high;
    }
  }
  // A constant field has no span; dividing by 1 instead draws its cells as 0.
  const double span = high > low ? high - low : 1;
  FIELD_2D space = volumeMontage(v.montage, v.slices.x, v.slices.y, v.slices.z,
                                 [&](int x, int y, int z) { return (cell(x, y, z) - low) / span; });
  // ln(1 + |F|) over the largest of the three planes, as the magnitude view
  const REAL_FFT_3D& F = shownSpectrum(v);
  FIELD_2D spectrum = volumeMontage(
      v.montage, F.xRes() / 2, F.yRes() / 2, F.zRes() / 2,
      [&](int x, int y, int z) { return std::log1p(spectrumPlaneValue(F, x, y, z)); });
  // Non-finite cells are left out of the maximum, which also becomes the top of the range shown
  // with the pane. A spectrum of zeros leaves it at 0 and skips the scaling.
  double largest = 0;
  for (int i = 0; i < spectrum.totalCells(); i++) {
    largest = std::isfinite(spectrum[i]) ? std::max<double>(largest, spectrum[i]) : largest;
  }
  if (largest > 0) {
    spectrum *= static_cast<float>(1 / largest);
  }
  // the gaps between the slices drawn in the map's first colour, not as
  // missing cells: no data is missing there
  for (FIELD_2D* view : {&space, &spectrum}) {
    // A NaN inside a slice is missing data and stays. Cells are numbered row by row: in a montage
    // 100 wide, i = 205 is column 5 of row 2.
    for (int i = 0; i < view->totalCells(); i++) {
      if (std::isnan((*view)[i]) &&
          !montageHoldsCell(v.montage, i % view->xRes(), i / view->xRes())) {
        (*view)[i] = 0;
      }
    }
  }
  VIEW_RANGE spaceRange{low, high, ""};
  VIEW_RANGE spectrumRange{0, largest, "ln(1+|F|)"};
  session.panes[0].show(space, spaceRange, spaceView);
  if (spectrogram) {  // the shell profile of every volume, a column each
    spectrogramView(v.history, v.volume, spectrum, spectrumRange);
  }
  session.panes[1].show(spectrum, spectrumRange, spectrumView);
  // Recorded once both panes are drawn, so the next call returns false until one of these four
  // changes.
  v.shown = v.revision;
  v.shownFilter = filter;
  v.shownSpace = spaceView;
  v.shownSpectrum = spectrumView;
  return true;
}

bool runVolumeKey(EXPLORER_SESSION& session, unsigned char key) {
  if (!session.volume) {
    return false;
  }
  VOLUME_STATE& v = *session.volume;
  if (key == '[' || key == ']') {
    moveSlice(session, key == '[' ? -1 : 1);
  } else if (key == 'z') {
    nextSlice(session);
  } else if ((key == '<' || key == '>') && v.layout.volumes < 2) {
    say(session, " " + v.fileName + " holds one volume: there is no other to step to");
  } else if (key == '<' || key == '>') {
    const int count = v.layout.volumes;
    // Adding the count keeps the remainder from going negative: in a stack of 5, a step back from
    // 0 gives (-1 % 5 + 5) % 5 = 4.
    const int next = ((v.volume + (key == '<' ? -1 : 1)) % count + count) % count;
    // The result is not used: openVolume says its own failure, and the key counts as handled
    // either way.
    openVolume(session, std::string(v.fileName), v.layout, next);
  } else {
    return false;
  }
  return true;
}

std::string volumeReadout(const EXPLORER_SESSION& session, const EXPLORER_VIEWER& viewer) {
  const VOLUME_STATE& v = *session.volume;
  if (viewer.pointerPane < 0 || viewer.pointerX < 0 || viewer.pointerY < 0) {
    return "";
  }
  // The spectrogram is not laid out as slices, so it has to be caught before the pointer is looked
  // up in the montage.
  if (viewer.pointerPane == 1 && session.panes[1].view() == VIEW::SPECTROGRAM) {
    return describeSpectrogramReadout(spectrogramReadout(
        v.history, viewer.pointerX, viewer.pointerY, v.montage.xRes(), v.montage.yRes()));
  }
  const bool spectrum = viewer.pointerPane == 1;
  const REAL_FFT_3D& F = shownSpectrum(v);
  VOLUME_SLICES at = v.slices;
  if (spectrum) {  // the planes through zero frequency
    at.x = F.xRes() / 2;
    at.y = F.yRes() / 2;
    at.z = F.zRes() / 2;
  }
  SLICE slice = SLICE::XY;
  // `at` goes in with the coordinates the planes are fixed at and comes back as the full cell
  // under the pointer. The gaps between slices give an empty readout.
  if (!montageCellOf(v.montage, static_cast<int>(std::floor(viewer.pointerX)),
                     static_cast<int>(std::floor(viewer.pointerY)), slice, at.x, at.y, at.z)) {
    return "";
  }
  char line[160];
  if (spectrum) {
    // Half the extent is taken off so that zero frequency reads as 0: index 30 of 48 gives u = 6.
    std::snprintf(line, sizeof line, "k%s plane, (u, v, w) = (%d, %d, %d): |F| = %.6g",
                  sliceName(slice), at.x - F.xRes() / 2, at.y - F.yRes() / 2, at.z - F.zRes() / 2,
                  spectrumPlaneValue(F, at.x, at.y, at.z));
  } else {
    // The value is that of the field as read, whichever space view is on show.
    std::snprintf(line, sizeof line, "%s slice, (x, y, z) = (%d, %d, %d): %.6g", sliceName(slice),
                  at.x, at.y, at.z, static_cast<double>(v.field(at.x, at.y, at.z)));
  }
  return line;
}

void refuseVolumePaint(EXPLORER_SESSION& session) {
  // The flag keeps a drag from repeating the message; clickVolumeAt clears it.
  if (!session.volume->paintRefused) {
    say(session, " Painting is for 2-D fields: a volume's slices are not painted");
    session.volume->paintRefused = true;
  }
}

bool clickVolumeAt(EXPLORER_SESSION& session, const EXPLORER_VIEWER& viewer, int px, int py) {
  VOLUME_STATE& v = *session.volume;
  // Cleared ahead of the tests below, so a click that misses the slices also lets the refusal be
  // said again.
  v.paintRefused = false;
  const PANE_RECT pane = paneRect(viewer.windowWidth, viewer.windowHeight, viewer.panelShown, 0);
  if (!pane.contains(px, py)) {
    return false;
  }
  double cx = 0, cy = 0;
  cellUnderPixel(pane, session.model.xRes(), session.model.yRes(), viewer.camera, px, py, cx, cy);
  // Tested before the casts below, which cut towards zero and would turn -0.5 into cell 0.
  if (cx < 0 || cy < 0) {
    return false;
  }
  SLICE slice = SLICE::XY;
  VOLUME_SLICES at = v.slices;
  if (!montageCellOf(v.montage, static_cast<int>(cx), static_cast<int>(cy), slice, at.x, at.y,
                     at.z)) {
    return false;
  }
  // The session's slices change only now that the click is known to lie on one, so a miss leaves
  // them where they were.
  v.slices.x = at.x;
  v.slices.y = at.y;
  v.slices.z = at.z;
  showInModel(session);
  say(session, " Clicked the " + std::string(sliceName(slice)) + " slice: slices through " +
                   positionWords(v.slices));
  return true;
}

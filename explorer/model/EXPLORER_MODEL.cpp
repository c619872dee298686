#include "EXPLORER_MODEL.h"

#include <algorithm>
#include <cmath>

#include "MISSING_CELLS.h"
#include "SCIENTIFIC_FORMATS.h"
#include "TRANSFORM_WHILE_READING.h"

namespace {

// Fields of up to this many cells keep their row transforms while painted (8
// bytes a cell more): a stroke's spectrum then transforms the stroke's few
// rows again and every column, a third less work than the whole transform,
// and none of the copy into it. Bigger fields transform again whole.
const long long kEditedRowsCells = 2048LL * 2048;

}  // namespace

bool EXPLORER_MODEL::load(const std::string& fileName, std::string& error, long long bytesPerCell,
                          const std::function<void(int, int)>& read) {
  addScientificFormats();
  LOADED_FIELD picture;
  FIELD_READ_OPTIONS options;
  options.bytesPerCell = bytesPerCell;
  TRANSFORM_WHILE_READING rows(_spectrum);
  options.rowsObserver = &rows;
  if (!readFieldFile(fileName, picture, error, options)) {
    if (rows.began() && _picture.cells.totalCells() > 0) {
      // the rows it was shown took the place of the spectrum: made again when next asked for
      _spectrumStale = true;
      _staleFirst = 0;
      _staleEnd = yRes();
    }
    return false;
  }
  if (read) {
    read(picture.cells.xRes(), picture.cells.yRes());
  }
  takePicture(std::move(picture), fileName);
  if (rows.began() && _missingCells == 0) {
    _pictureRevision++;
    _strokeCount = 0;
    rows.finish(_picture.cells);
    _spectrumStale = false;
  } else {
    transform();  // the missing cells are filled first
  }
  _fileLevels = readFileLevels(fileName, _picture.info, xRes(), yRes());
  _fileLevelsRevision = _pictureRevision;
  return true;
}

const std::vector<FIELD_2D>* EXPLORER_MODEL::fileLevels() const {
  const bool asRead = _fileLevelsRevision == _pictureRevision && _frameCount == 1;
  return asRead && !_fileLevels.cells.empty() ? &_fileLevels.cells : nullptr;
}

void EXPLORER_MODEL::adopt(LOADED_FIELD&& picture, const std::string& fileName) {
  takePicture(std::move(picture), fileName);
  transform();
}

void EXPLORER_MODEL::takePicture(LOADED_FIELD&& picture, const std::string& fileName) {
  _fileLevels = FILE_LEVELS();  // a file of several levels reads them after
  _edits.erase(_frame);         // the picture read again: its painted cells are gone
  _picture.cells = std::move(picture.cells);
  _picture.info = picture.info;
  _fileName = fileName;
  _missingCells = picture.info.missingCells;  // the reader counted them
  if (_maskOutdated || _mask.xRes() != xRes() || _mask.yRes() != yRes()) {
    _maskOutdated = true;  // reset when next asked for
    _filterRevision++;     // the weights now have the new picture's size
  }
}

void EXPLORER_MODEL::setFrameCount(int frames) {
  _frameCount = std::max(1, frames);
  _frame = std::min(_frame, _frameCount - 1);
  _edits.clear();
  _spectrogram.reset(_frameCount);
}

void EXPLORER_MODEL::showFrame(const LOADED_FIELD& picture, int k, const std::string& fileName) {
  _frame = std::max(0, std::min(k, _frameCount - 1));
  _picture.info = picture.info;
  _picture.cells = picture.cells;
  _fileName = fileName;
  auto edits = _edits.find(_frame);
  if (edits != _edits.end()) {
    float* cells = _picture.cells.data();
    for (const auto& cell : edits->second) {
      cells[cell.first] = cell.second;
    }
    _missingCells = countMissingCells(_picture.cells);
  } else {
    _missingCells = picture.info.missingCells;  // the reader counted them
  }
  if (_mask.xRes() != xRes() || _mask.yRes() != yRes()) {
    _mask.reset(xRes(), yRes());
    _filterRevision++;
  }
  transform();
}

void EXPLORER_MODEL::forgetFrameEdits() {
  _edits.erase(_frame);
}

size_t EXPLORER_MODEL::paintedCells(int k) const {
  auto edits = _edits.find(k);
  return edits == _edits.end() ? 0 : edits->second.size();
}

const PROFILE_HISTORY& EXPLORER_MODEL::spectrogram() const {
  profile();  // records the current frame's profile
  return _spectrogram;
}

void EXPLORER_MODEL::setFrameProfile(int k, const std::vector<PROFILE_BIN>& bins) {
  if (!spectrogram().known(k)) {  // brought to the analysis set now first
    _spectrogram.setProfile(k, bins);
  }
}

void EXPLORER_MODEL::transform() {
  _pictureRevision++;
  _strokeCount = 0;
  _spectrum.forward(transformInput());
  _spectrumStale = false;
  _staleFirst = _staleEnd = 0;
}

const FIELD_2D& EXPLORER_MODEL::transformInput() const {
  if (_missingCells == 0) {
    if (_filled.totalCells() > 0) {
      _filled = FIELD_2D();  // the last missing cell was painted: the copy goes
      _filledRevision = -1;
    }
    return _picture.cells;
  }
  if (_filledRevision != _pictureRevision) {
    _fillMean = fillMissingCells(_picture.cells, _filled).mean;
    _filledRevision = _pictureRevision;
  }
  return _filled;
}

double EXPLORER_MODEL::missingFill() const {
  if (_missingCells == 0) {
    return 0;
  }
  transformInput();
  return _fillMean;
}

PASS_MASK& EXPLORER_MODEL::sizedMask() const {
  if (_maskOutdated || _mask.xRes() != xRes() || _mask.yRes() != yRes()) {
    _mask.reset(xRes(), yRes());
    _maskOutdated = false;
  }
  return _mask;
}

const REAL_FFT& EXPLORER_MODEL::spectrum() const {
  if (_spectrumStale) {
    // with missing cells every row changes: their fill is the mean of the others
    if (_missingCells == 0 && _picture.cells.totalCells() <= kEditedRowsCells) {
      // the rows of the last transform stay but for those painted (all of them
      // when the last one was not of this kind)
      _spectrum.forwardEdited(transformInput(), _staleFirst, _staleEnd);
    } else {
      _spectrum.forward(transformInput());
    }
    _spectrumStale = false;
    _staleFirst = _staleEnd = 0;
  }
  return _spectrum;
}

bool EXPLORER_MODEL::paint(double x, double y, double radius, float value) {
  FIELD_2D& cells = _picture.cells;
  const int x0 = std::max(0, static_cast<int>(std::floor(x - radius)));
  const int x1 = std::min(cells.xRes() - 1, static_cast<int>(std::ceil(x + radius)));
  const int y0 = std::max(0, static_cast<int>(std::floor(y - radius)));
  const int y1 = std::min(cells.yRes() - 1, static_cast<int>(std::ceil(y + radius)));
  CELL_BOX painted;  // the cells that changed
  for (int cy = y0; cy <= y1; cy++) {
    for (int cx = x0; cx <= x1; cx++) {
      const double dx = cx - x;
      const double dy = cy - y;
      if (dx * dx + dy * dy <= radius * radius && cells(cx, cy) != value) {
        if (!std::isfinite(cells(cx, cy))) {
          _missingCells--;  // a painted cell has a value
        }
        cells(cx, cy) = value;
        _edits[_frame][static_cast<long long>(cy) * cells.xRes() + cx] = value;
        painted = painted.joined({cx, cy, cx + 1, cy + 1});
      }
    }
  }
  if (!painted.empty()) {
    _staleFirst = _staleEnd > _staleFirst ? std::min(_staleFirst, painted.y0) : painted.y0;
    _staleEnd = std::max(_staleEnd, painted.y1);
    _spectrumStale = true;
    _pictureRevision++;
    if (_strokeCount == kStrokesKept) {  // the oldest goes
      std::copy(_strokes + 1, _strokes + kStrokesKept, _strokes);
      _strokeCount--;
      _strokesFrom++;
    }
    if (_strokeCount == 0) {
      _strokesFrom = _pictureRevision;
    }
    _strokes[_strokeCount++] = painted;
  }
  return !painted.empty();
}

CELL_BOX EXPLORER_MODEL::paintedSince(long revision) const {
  if (revision == _pictureRevision) {
    return CELL_BOX();
  }
  // stroke k gave revision _strokesFrom + k; the last one gave the revision now
  if (_strokeCount == 0 || revision < _strokesFrom - 1 || revision > _pictureRevision) {
    return {0, 0, xRes(), yRes()};
  }
  CELL_BOX box;
  for (long k = revision - _strokesFrom + 1; k < _strokeCount; k++) {
    box = box.joined(_strokes[k]);
  }
  return box;
}

void EXPLORER_MODEL::paintMask(int x0, int y0, int x1, int y1, const MASK_BRUSH& brush) {
  sizedMask().paintLine(x0, y0, x1, y1, brush);
  _filterRevision++;
}

void EXPLORER_MODEL::clearMask() {
  sizedMask().clear();
  _filterRevision++;
}

bool EXPLORER_MODEL::loadMask(const std::string& fileName, std::string& error) {
  if (!sizedMask().load(fileName, error)) {
    return false;
  }
  _filterRevision++;
  return true;
}

void EXPLORER_MODEL::setFilter(const FREQUENCY_FILTER& filter) {
  if (filter != _filter) {
    _filter = filter;
    _filterRevision++;
  }
}

void EXPLORER_MODEL::setAnalysis(const ANALYSIS& analysis) {
  if (analysis != _analysis) {
    _analysis = analysis;
    _analysisRevision++;
  }
}

const REAL_FFT& EXPLORER_MODEL::analysedSpectrum() const {
  if (_analysis.kind == ANALYSIS_KIND::NONE) {
    return spectrum();
  }
  const REVISIONS stamp = analysedRevisions();
  if (_analysedStamp != stamp) {
    if (_analysis.kind == ANALYSIS_KIND::PERIODIC_SMOOTH) {
      // the periodic and smooth views share the decomposition
      _analysed.forward(decomposition().periodic().data(), xRes(), yRes());
    } else {
      _analyser.analyse(transformInput(), _analysis, _analysed);
    }
    _analysedStamp = stamp;
  }
  return _analysed;
}

const FIELD_2D& EXPLORER_MODEL::filteredField() const {
  const REVISIONS stamp = filteredRevisions();
  if (_filteredStamp != stamp) {
    _filtered.update(spectrum(), sizedMask(), _filter);
    _filteredStamp = stamp;
  }
  return _filtered.filtered();
}

const FIELD_2D& EXPLORER_MODEL::difference() const {
  filteredField();
  return _filtered.difference(transformInput());
}

bool EXPLORER_MODEL::profileDue() const {
  return _profileStamp != analysedRevisions();
}

const std::vector<PROFILE_BIN>& EXPLORER_MODEL::profile() const {
  if (profileDue()) {
    makeProfile(nullptr);
  }
  return _profile;
}

void EXPLORER_MODEL::makeProfile(HALF_ROWS_VISITOR* sharing) const {
  const REVISIONS stamp = analysedRevisions();
  _profile = _profiler.profile(analysedSpectrum(), profileCellSize(), sharing);
  _profileStamp = stamp;
  if (_spectrogramAnalysis != _analysisRevision || _spectrogram.frames() != _frameCount) {
    // profiles made under another analysis are not this one's
    _spectrogram.reset(_frameCount);
    _spectrogramAnalysis = _analysisRevision;
  }
  _spectrogram.setProfile(_frame, _profile);
}

const FIELD_2D& EXPLORER_MODEL::filterWeights() const {
  const bool sized = _filterWeights.xRes() == xRes() && _filterWeights.yRes() == yRes();
  if (!sized || !_filterWeightsValid || !(_filterWeightsOf == _filter)) {
    _filter.fill(xRes(), yRes(), _filterWeights);
    _filterWeightsOf = _filter;
    _filterWeightsValid = true;
  }
  return _filterWeights;
}

const PERIODIC_SMOOTH& EXPLORER_MODEL::decomposition() const {
  if (_decompositionRevision != _pictureRevision) {
    _decomposition.decompose(transformInput());
    _decompositionRevision = _pictureRevision;
  }
  return _decomposition;
}

EXPLORER_MODEL::REVISIONS EXPLORER_MODEL::revisions() const {
  REVISIONS revisions;
  revisions.picture = _pictureRevision;
  revisions.filter = _filterRevision;
  revisions.analysis = _analysisRevision;
  revisions.frame = _frame;
  return revisions;
}

EXPLORER_MODEL::REVISIONS EXPLORER_MODEL::filteredRevisions() const {
  REVISIONS revisions;
  revisions.picture = _pictureRevision;
  revisions.filter = _filterRevision;
  return revisions;
}

EXPLORER_MODEL::REVISIONS EXPLORER_MODEL::analysedRevisions() const {
  REVISIONS revisions;
  revisions.picture = _pictureRevision;
  revisions.analysis = _analysisRevision;
  return revisions;
}

// EXPLORER_MODEL: the explorer's data, apart from any window: the picture
// (with its painted cells), where it came from, its spectrum kept up to date
// with every edit, the pass mask and filter with the filtered field they
// give, the analysis setting with the analysed spectrum and its radial
// profile. Derived data is made when first asked for and again only when
// what it comes from has changed; the views are made from it by the view
// table (VIEW_TABLE.h).
//
// A picture may hold missing cells (NaN or infinite, MISSING_CELLS.h): the
// picture keeps them, so that the views and the readout show them as
// missing; the transform, the filters and the analysis see a filled copy
// in which each is the mean of the finite cells (of the picture as it is
// now: painting a missing cell gives it a value and changes the mean).
//
// The picture may be one frame of a stack (FIELD_STACK.h): showFrame puts
// frame k in its place, with the cells painted on that frame before (each
// frame keeps its own for the session); mask, filter and analysis stay and
// apply to every frame alike. The spectrogram keeps the profile of every
// frame as it is shown.
#ifndef EXPLORER_MODEL_H
#define EXPLORER_MODEL_H

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "CELL_BOX.h"
#include "FIELD_2D.h"
#include "FILTERED_FIELD.h"
#include "PASS_MASK.h"
#include "PERIODIC_SMOOTH.h"
#include "FIELD_FILE.h"
#include "RADIAL_PROFILE.h"
#include "REAL_FFT.h"
#include "PROFILE_HISTORY.h"
#include "FOURIER_ANALYSIS.h"
#include "FREQUENCY_FILTER.h"
#include "FILE_LEVELS.h"
#include "HALF_ROWS_PASS.h"

class EXPLORER_MODEL {
 public:
  // Reads the file; false with a message naming it, the model unchanged. A
  // picture of the same size keeps the mask; another size resets it. The
  // picture's size is checked against the free memory at `bytesPerCell`
  // (EXPLORER_MEMORY: what the run will hold a cell).
  // Where the format allows, the rows are transformed as they are read.
  // `read`, if given, is called between the reading and the rest of the
  // transform, with the picture's size.
  bool load(const std::string& fileName, std::string& error, long long bytesPerCell,
            const std::function<void(int xRes, int yRes)>& read = nullptr);
  // Takes a picture already read, its missing cells counted in its info
  // (as the reader counts them).
  void adopt(LOADED_FIELD&& picture, const std::string& fileName);

  // ---- the frames of a stack ----
  // The stack's frame count (1 for a picture): forgets every frame's painted
  // cells and the spectrogram.
  void setFrameCount(int frames);
  int frameCount() const { return _frameCount; }
  int frame() const { return _frame; }
  // Shows frame k of the stack (a copy of `picture`, which the stack keeps),
  // named `fileName`, with the cells painted on frame k before painted again.
  // The picture's info.missingCells is taken as readFieldFile counts it.
  void showFrame(const LOADED_FIELD& picture, int k, const std::string& fileName);
  // Forgets the cells painted on the frame shown (it is read again).
  void forgetFrameEdits();
  // Painted cells of frame k (cell index -> value), for the curious.
  size_t paintedCells(int k) const;
  // The profiles of the frames seen, the current one up to date.
  const PROFILE_HISTORY& spectrogram() const;
  // The profile of frame k worked out elsewhere under the analysis set now
  // (PROFILE_HISTORY_FILLER), for a frame whose profile the spectrogram lacks.
  void setFrameProfile(int k, const std::vector<PROFILE_BIN>& bins);

  const FIELD_2D& picture() const { return _picture.cells; }
  // The coarser levels the file holds (FILE_LEVELS.h), while the picture is
  // as read (null once painted, for a frame of a stack, or a file of one
  // level), and what became of the file's levels ("" for one level).
  const std::vector<FIELD_2D>* fileLevels() const;
  const std::string& fileLevelsNote() const { return _fileLevels.note; }
  // What was read and how.
  const FIELD_FILE_INFO& fileInfo() const { return _picture.info; }
  // Data rather than a picture's intensities: the views map its range.
  bool rawField() const { return !_picture.info.picture; }
  const std::string& fileName() const { return _fileName; }
  // The picture's own transform F, brought up to date with the painted
  // cells when it is asked for (strokes come faster than frames: one
  // transform a frame, not one a pointer move).
  const REAL_FFT& spectrum() const;
  // The spectrum of the analysis setting: F, FFT(f_w) or FFT(p).
  const REAL_FFT& analysedSpectrum() const;
  // The picture's missing cells now, and the value they are taken as.
  long long missingCells() const { return _missingCells; }
  double missingFill() const;
  int xRes() const { return _picture.cells.xRes(); }
  int yRes() const { return _picture.cells.yRes(); }
  // Grows with every change of anything a view shows.
  long revision() const { return _pictureRevision + _filterRevision + _analysisRevision; }
  // What the views are made from, as revisions of the things that can
  // change: the picture's cells, the mask and filter, the analysis, and the
  // spectrogram with the frame shown. A view's stamp (VIEW_TABLE.h) takes
  // the ones it depends on; equal stamps, the same view.
  struct REVISIONS {
    long picture = -1;
    long filter = -1;
    long analysis = -1;
    long frames = -1;  // the spectrogram's revision: not in revisions(), which
                       // would make the profile it records
    long frame = -1;   // the frame shown
    bool operator==(const REVISIONS& o) const {
      return picture == o.picture && filter == o.filter && analysis == o.analysis &&
             frames == o.frames && frame == o.frame;
    }
    bool operator!=(const REVISIONS& o) const { return !(*this == o); }
  };
  REVISIONS revisions() const;

  // Sets every cell within `radius` cells of (x, y) to `value`; true when a
  // cell changed. The spectrum follows when next asked for.
  bool paint(double x, double y, double radius, float value);
  // The box of cells painted since the picture's revision was `revision`
  // (a view stamp's picture), when the last strokes are all that changed the
  // picture since; the whole field when anything else did, or longer ago
  // than the strokes it keeps.
  CELL_BOX paintedSince(long revision) const;

  // The mask: strokes over the spectrum, clearing, loading a mask PNG.
  const PASS_MASK& mask() const { return sizedMask(); }
  void paintMask(int x0, int y0, int x1, int y1, const MASK_BRUSH& brush);
  void clearMask();
  bool loadMask(const std::string& fileName, std::string& error);

  const FREQUENCY_FILTER& filter() const { return _filter; }
  void setFilter(const FREQUENCY_FILTER& filter);

  const ANALYSIS& analysis() const { return _analysis; }
  void setAnalysis(const ANALYSIS& analysis);

  // g, the filtered field, up to date, and f - g.
  const FIELD_2D& filteredField() const;
  const FIELD_2D& difference() const;
  // Where the cells lie: the geometry set here (the command line's
  // --cell-size) over the file's (FIELD_FILE_INFO::geometry). Setting one
  // makes the profile again, in rings of physical frequency when sized.
  const CELL_GEOMETRY& cellGeometry() const;
  void setCellGeometry(const CELL_GEOMETRY& geometry);
  // The cell size the profile is binned with: 1 x 1 when not sized.
  CELL_SIZE profileCellSize() const;

  // The radial power profile of the analysed spectrum, up to date.
  const std::vector<PROFILE_BIN>& profile() const;
  // Whether profile() would make it again; making it, with its pass over
  // the spectrum shared with `sharing` (a view made in the same read).
  bool profileDue() const;
  void makeProfile(HALF_ROWS_VISITOR* sharing) const;

  // What the views are made from, each up to date when asked for: the
  // picture with its missing cells filled (the picture itself when it has
  // none), its periodic plus smooth decomposition, and the filter's weight
  // of every cell in the shifted layout (kept while the filter and the size
  // stay, so that a mask stroke does not work them out again).
  const FIELD_2D& filledPicture() const { return transformInput(); }
  const PERIODIC_SMOOTH& decomposition() const;
  const FIELD_2D& filterWeights() const;

 private:
  // The picture in place, without its transform.
  void takePicture(LOADED_FIELD&& picture, const std::string& fileName);
  void transform();
  // What the transforms are made from: the picture, or its filled copy
  // (brought up to date) when it has missing cells.
  const FIELD_2D& transformInput() const;

  LOADED_FIELD _picture;
  std::string _fileName;
  FILE_LEVELS _fileLevels;
  long _fileLevelsRevision = -1;  // the picture's, as read
  long long _missingCells = 0;
  mutable FIELD_2D _filled;  // held only while there are missing cells
  mutable double _fillMean = 0;
  mutable long _filledRevision = -1;  // of the picture
  // mutable: a painted picture is transformed when its spectrum is next asked for
  mutable REAL_FFT _spectrum;
  mutable bool _spectrumStale = false;  // cells painted since the last transform
  // the rows [first, end) painted since then (end = 0: none), when those are
  // all that changed: a small field's transform then redoes only them
  mutable int _staleFirst = 0;
  mutable int _staleEnd = 0;
  // the boxes of the last strokes, by the picture revision each gave: those
  // from _strokesFrom on, oldest first; a change of another kind empties it
  static const int kStrokesKept = 64;
  CELL_BOX _strokes[kStrokesKept];
  long _strokesFrom = 0;
  int _strokeCount = 0;
  // what has changed: the picture's cells, the mask and filter, the analysis
  long _pictureRevision = 0;
  long _filterRevision = 0;
  long _analysisRevision = 0;

  // The mask, of the picture's size: made when first asked for, so that a
  // run that never shows or uses it does not fill a float a cell.
  PASS_MASK& sizedMask() const;
  mutable PASS_MASK _mask;
  mutable bool _maskOutdated = false;  // a picture of another size came since
  FREQUENCY_FILTER _filter;
  mutable FIELD_2D _filterWeights;
  mutable FREQUENCY_FILTER _filterWeightsOf;
  mutable bool _filterWeightsValid = false;
  // the revisions the filtered field and the analysed spectrum (with its
  // profile) are made from
  REVISIONS filteredRevisions() const;
  REVISIONS analysedRevisions() const;
  mutable FILTERED_FIELD _filtered;
  mutable REVISIONS _filteredStamp;

  ANALYSIS _analysis;
  mutable FOURIER_ANALYSER _analyser;
  mutable REAL_FFT _analysed;
  mutable REVISIONS _analysedStamp;
  mutable RADIAL_PROFILER _profiler;
  mutable std::vector<PROFILE_BIN> _profile;
  mutable REVISIONS _profileStamp;
  mutable PERIODIC_SMOOTH _decomposition;
  mutable long _decompositionRevision = -1;  // of the picture

  CELL_GEOMETRY _cellGeometry;  // sized when set over the file's

  int _frameCount = 1;
  int _frame = 0;
  // every frame's painted cells: frame -> (cell index -> value)
  std::map<int, std::unordered_map<long long, float>> _edits;
  mutable PROFILE_HISTORY _spectrogram;
  mutable long _spectrogramAnalysis = -1;  // the analysis its profiles were made with
};

#endif

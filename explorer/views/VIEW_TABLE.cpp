/*
 * Keeps the facts and functions of the explorer's views in one constant table, and answers
 * questions about a view by finding its row there. Computing a view is a call through that row's
 * function pointers, which read the model and fill the caller's field. The level and row functions
 * are optional: where one is null, the call returns false and the caller's field is left alone.
 * The row's madeFrom bits decide which model revisions go into a view's stamp, so they must name
 * each input its functions read.
 */
#include "VIEW_TABLE.h"

#include "SPECTROGRAM_VIEW.h"
#include "VIEW_DATA.h"

namespace {

using MODEL = EXPLORER_MODEL;

// The magnitude level of a big field's first frame: when the profile shown
// beside it is due too, made in the same read of the spectrum.
void magnitudeLevelOf(const MODEL& m, int level, FIELD_2D& out, VIEW_RANGE& range) {
  if (m.profileDue()) {
    // The pass is handed to makeProfile to be fed while the profile is made; finish() takes the
    // level out of it and so has to come second.
    MAGNITUDE_LEVEL_PASS pass(m.xRes(), m.yRes(), level);
    m.makeProfile(&pass);
    pass.finish(out, range);
  } else {
    magnitudeLevel(m.analysedSpectrum(), level, out, range);
  }
}

// The four views of the analysed spectrum differ only in the part they show.
template <SPECTRUM_VIEW PART>
void spectrumPart(const MODEL& m, FIELD_2D& out, VIEW_RANGE& range) {
  spectrumView(m.analysedSpectrum(), PART, out, range);
}
// With PART as a template argument, each instance has just the signature the table's pointer
// wants, so no wrapper is needed for each view.
template <SPECTRUM_VIEW PART>
void spectrumPartData(const MODEL& m, bool firstRowAtTop, FIELD_2D& out) {
  spectrumData(m.analysedSpectrum(), PART, firstRowAtTop, out);
}

// After the model part come compute, computeLevel, computeData and computeRows, in that order. The
// first and third are called without a null check, so each row must set them. The order of the
// rows matters too: names are listed and views stepped through in it, and row 0 is what viewInfo
// falls back to.
const VIEW_INFO kViews[] = {
    {VIEW::PICTURE, "picture", false, COLORMAP::GREY, POOLING::MEAN, FROM_PICTURE, MODEL_PART::NONE,
     [](const MODEL& m, FIELD_2D& out, VIEW_RANGE& range) {
       pictureView(m.picture(), m.rawField(), m.picture(), out, range);
     },
     [](const MODEL& m, int level, FIELD_2D& out, VIEW_RANGE& range) {
       pictureLevel(m.picture(), m.rawField(), level, out, range);
     },
     [](const MODEL& m, bool, FIELD_2D& out) {
       out = m.picture();  // the cells as they are, missing ones too
     },
     [](const MODEL& m, int y0, int y1, FIELD_2D& rows) {
       // a raw field's range may move with a stroke: all of it then
       if (m.rawField() || y0 < 0 || y1 > m.yRes() || y1 < y0) {
         // The range is half open: with 100 rows, [90, 100) is accepted, [90, 101) is refused and
         // the empty [90, 90) passes. A refusal comes before `rows` is touched.
         return false;
       }
       pictureRows(m.picture(), y0, y1, rows);
       return true;
     }},
    {VIEW::FILTERED, "filtered", false, COLORMAP::GREY, POOLING::MEAN, FROM_PICTURE | FROM_FILTER,
     MODEL_PART::FILTERED,
     [](const MODEL& m, FIELD_2D& out, VIEW_RANGE& range) {
       filteredView(m.filteredField(), m.rawField(), m.picture(), out, range);
     },
     nullptr,
     [](const MODEL& m, bool, FIELD_2D& out) { spaceData(m.filteredField(), m.picture(), out); },
     nullptr},
    {VIEW::DIFFERENCE, "difference", false, COLORMAP::DIVERGING, POOLING::MEAN,
     FROM_PICTURE | FROM_FILTER, MODEL_PART::FILTERED,
     [](const MODEL& m, FIELD_2D& out, VIEW_RANGE& range) {
       differenceView(m.difference(), m.picture(), out, range);
     },
     nullptr,
     [](const MODEL& m, bool, FIELD_2D& out) { spaceData(m.difference(), m.picture(), out); },
     nullptr},
    {VIEW::WINDOWED, "windowed", false, COLORMAP::DIVERGING, POOLING::MEAN,
     FROM_PICTURE | FROM_ANALYSIS, MODEL_PART::WINDOWED,
     [](const MODEL& m, FIELD_2D& out, VIEW_RANGE& range) {
       windowedView(m.filledPicture(), m.analysis(), out, range, &m.picture());
     },
     nullptr,
     [](const MODEL& m, bool, FIELD_2D& out) {
       windowedData(m.filledPicture(), m.analysis(), m.picture(), out);
     },
     nullptr},
    {VIEW::PERIODIC, "periodic", false, COLORMAP::GREY, POOLING::MEAN, FROM_PICTURE,
     MODEL_PART::DECOMPOSITION,
     [](const MODEL& m, FIELD_2D& out, VIEW_RANGE& range) {
       periodicView(m.decomposition(), m.picture(), m.rawField(), out, range);
     },
     nullptr,
     [](const MODEL& m, bool, FIELD_2D& out) {
       spaceData(m.decomposition().periodicField(), m.picture(), out);
     },
     nullptr},
    {VIEW::SMOOTH, "smooth", false, COLORMAP::DIVERGING, POOLING::MEAN, FROM_PICTURE,
     MODEL_PART::DECOMPOSITION,
     [](const MODEL& m, FIELD_2D& out, VIEW_RANGE& range) {
       smoothView(m.decomposition(), m.picture(), out, range);
     },
     nullptr,
     [](const MODEL& m, bool, FIELD_2D& out) {
       spaceData(m.decomposition().smoothField(), m.picture(), out);
     },
     nullptr},
    {VIEW::MAGNITUDE, "magnitude", true, COLORMAP::VIRIDIS, POOLING::LARGEST,
     FROM_PICTURE | FROM_ANALYSIS, MODEL_PART::NONE, spectrumPart<SPECTRUM_VIEW::MAGNITUDE>,
     magnitudeLevelOf, spectrumPartData<SPECTRUM_VIEW::MAGNITUDE>, nullptr},
    {VIEW::PHASE, "phase", true, COLORMAP::TWILIGHT, POOLING::MEAN, FROM_PICTURE | FROM_ANALYSIS,
     MODEL_PART::NONE, spectrumPart<SPECTRUM_VIEW::PHASE>, nullptr,
     spectrumPartData<SPECTRUM_VIEW::PHASE>, nullptr},
    {VIEW::REAL, "real", true, COLORMAP::DIVERGING, POOLING::FARTHEST, FROM_PICTURE | FROM_ANALYSIS,
     MODEL_PART::NONE, spectrumPart<SPECTRUM_VIEW::REAL>, nullptr,
     spectrumPartData<SPECTRUM_VIEW::REAL>, nullptr},
    {VIEW::IMAGINARY, "imaginary", true, COLORMAP::DIVERGING, POOLING::FARTHEST,
     FROM_PICTURE | FROM_ANALYSIS, MODEL_PART::NONE, spectrumPart<SPECTRUM_VIEW::IMAGINARY>,
     nullptr, spectrumPartData<SPECTRUM_VIEW::IMAGINARY>, nullptr},
    {VIEW::MASK, "mask", true, COLORMAP::GREY, POOLING::LARGEST, FROM_FILTER, MODEL_PART::WEIGHTS,
     [](const MODEL& m, FIELD_2D& out, VIEW_RANGE& range) {
       weightsView(m.mask(), m.filterWeights(), out, range);
     },
     nullptr,
     [](const MODEL& m, bool top, FIELD_2D& out) {
       // The row order is passed on here, as in the other views over frequencies; the views in
       // space and the spectrogram ignore it.
       weightsData(m.mask(), m.filterWeights(), top, out);
     },
     nullptr},
    {VIEW::WEIGHTED, "weighted", true, COLORMAP::VIRIDIS, POOLING::LARGEST,
     FROM_PICTURE | FROM_FILTER, MODEL_PART::WEIGHTS,
     [](const MODEL& m, FIELD_2D& out, VIEW_RANGE& range) {
       // This reads spectrum(), not analysedSpectrum(), which is why the row lists FROM_FILTER and
       // not FROM_ANALYSIS.
       weightedSpectrumView(m.spectrum(), m.mask(), m.filterWeights(), out, range);
     },
     nullptr,
     [](const MODEL& m, bool top, FIELD_2D& out) {
       weightedSpectrumData(m.spectrum(), m.mask(), m.filterWeights(), top, out);
     },
     nullptr},
    // frames by bins: small beside the field
    {VIEW::SPECTROGRAM, "spectrogram", true, COLORMAP::VIRIDIS, POOLING::LARGEST,
     FROM_ANALYSIS | FROM_FRAMES, MODEL_PART::NONE,
     [](const MODEL& m, FIELD_2D& out, VIEW_RANGE& range) {
       // The current frame goes into the drawn view but not into the data below, so moving it
       // changes the picture and leaves the exported numbers alone.
       spectrogramView(m.spectrogram(), m.frame(), out, range);
     },
     nullptr, [](const MODEL& m, bool, FIELD_2D& out) { spectrogramData(m.spectrogram(), out); },
     nullptr},
};
const int kViewCount = sizeof(kViews) / sizeof(kViews[0]);

}  // namespace

const VIEW_INFO* viewTable(int& count) {
  count = kViewCount;
  return kViews;
}

const VIEW_INFO& viewInfo(VIEW view) {
  for (const VIEW_INFO& info : kViews) {
    if (info.view == view) {
      return info;
    }
  }
  // A view without a row gets the picture's, so the reference returned is valid in any case.
  return kViews[0];
}

// The name must match exactly, case included; `view` keeps its value when nothing matches.
bool viewFromName(const std::string& name, VIEW& view) {
  for (const VIEW_INFO& info : kViews) {
    if (name == info.name) {
      view = info.view;
      return true;
    }
  }
  return false;
}

std::string viewNames() {
  std::string names;
  for (const VIEW_INFO& info : kViews) {
    // The separator goes before each name but the first, so none trails. Wrapping the name in a
    // std::string makes the + join text.
    names += (names.empty() ? "" : ", ") + std::string(info.name);
  }
  return names;
}

VIEW nextViewOnSide(VIEW view, bool spectrumSide) {
  int at = 0;
  // A view that is not in the table leaves `at` at kViewCount, which the modulo below turns into a
  // start at row 0.
  while (at < kViewCount && kViews[at].view != view) {
    at++;
  }
  // The last step comes back to the view itself, so one that is alone on its side is its own
  // successor. From SMOOTH (row 5 of 13) on the space side, steps 1 to 7 pass the spectrum rows 6
  // to 12, and step 8 wraps to row 0, PICTURE.
  for (int step = 1; step <= kViewCount; step++) {
    const VIEW_INFO& next = kViews[(at + step) % kViewCount];
    if (next.spectrumSide == spectrumSide) {
      return next.view;
    }
  }
  return view;
}

std::string viewNamesOfSide(bool spectrumSide) {
  std::string names;
  for (const VIEW_INFO& info : kViews) {
    if (info.spectrumSide == spectrumSide) {
      names += (names.empty() ? "" : ", ") + std::string(info.name);
    }
  }
  return names;
}

POOLING poolingOfView(VIEW view) {
  return viewInfo(view).pooling;
}

COLORMAP mapForView(VIEW view, bool mapGiven, COLORMAP given) {
  // A separate flag is needed because any COLORMAP value, grey too, can be a deliberate choice;
  // `given` is not looked at without it.
  return mapGiven ? given : viewInfo(view).defaultMap;
}

VIEW_STAMP viewStamp(const EXPLORER_MODEL& model, VIEW view) {
  const unsigned from = viewInfo(view).madeFrom;
  const EXPLORER_MODEL::REVISIONS now = model.revisions();
  // Revisions the view does not depend on keep their initial value. The mask's row has FROM_FILTER
  // alone, so a new picture revision leaves its stamp as it was, while a new filter revision
  // changes it.
  VIEW_STAMP stamp;
  if (from & FROM_PICTURE) {
    stamp.picture = now.picture;
  }
  if (from & FROM_FILTER) {
    stamp.filter = now.filter;
  }
  if (from & FROM_ANALYSIS) {
    stamp.analysis = now.analysis;
  }
  if (from & FROM_FRAMES) {
    // The spectrogram counts its own revisions, so this one is asked of it and not taken from
    // `now`.
    stamp.frames = model.spectrogram().revision();
    stamp.frame = now.frame;  // the marker
  }
  return stamp;
}

void computeView(const EXPLORER_MODEL& model, VIEW view, FIELD_2D& out, VIEW_RANGE& range) {
  viewInfo(view).compute(model, out, range);
}

bool computeViewLevel(const EXPLORER_MODEL& model, VIEW view, int level, FIELD_2D& out,
                      VIEW_RANGE& range) {
  const VIEW_INFO& info = viewInfo(view);
  // Only the picture and the magnitude have a level function; for the others `out` and `range`
  // stay untouched.
  if (info.computeLevel == nullptr) {
    return false;
  }
  info.computeLevel(model, level, out, range);
  return true;
}

void computeViewData(const EXPLORER_MODEL& model, VIEW view, bool firstRowAtTop, FIELD_2D& out) {
  viewInfo(view).computeData(model, firstRowAtTop, out);
}

bool computeViewRows(const EXPLORER_MODEL& model, VIEW view, int y0, int y1, FIELD_2D& rows) {
  const VIEW_INFO& info = viewInfo(view);
  // False has two causes: the view has no row function, or the function refused, as the picture's
  // does for a raw field or a range outside the field. The null test must come first, as it guards
  // the call.
  return info.computeRows != nullptr && info.computeRows(model, y0, y1, rows);
}

// Times the number of cells this gives a part's memory: for 1000 x 1000 cells, 30 million bytes
// for FILTERED, 8 million for WEIGHTS, 16 million for WINDOWED and 64 million for DECOMPOSITION.
// The long long result keeps that product from overflowing an int on big fields.
long long partBytesPerCell(MODEL_PART part) {
  switch (part) {
    case MODEL_PART::NONE:
      return 0;
    // the weighted half spectrum, its inverse in doubles, the filter's half
    // table and the filtered cells (the filtered and difference views), and
    // the mask
    case MODEL_PART::FILTERED:
      return 26 + 4;
    // the filter's weights at every cell, and the mask
    case MODEL_PART::WEIGHTS:
      return 4 + 4;
    // the windowed field and its spectrum
    case MODEL_PART::WINDOWED:
      return 16;
    // the periodic and smooth parts in doubles, the solve's transforms and
    // the periodic part's spectrum
    case MODEL_PART::DECOMPOSITION:
      return 64;
  }
  // Reached only by a value that is none of the cases above, which counts as needing nothing.
  return 0;
}

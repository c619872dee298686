/*
 * Loads a model in a fixed order, the file first, then the mask, then the filter and the analysis,
 * and tells a callback as stages begin. The background loader runs the same function on its own
 * thread and turns those callbacks into atomics another thread can poll. The result and its
 * message are plain members, so they may be read only once the stage reads DONE, which is stored
 * after them.
 */
#include "MODEL_LOADING.h"

#include <utility>

#include "EXPLORER_MEMORY.h"

double loadStageFraction(LOAD_STAGE stage) {
  switch (stage) {
    case LOAD_STAGE::READING:
      return 0;
    case LOAD_STAGE::TRANSFORMING:
      return 0.4;
    case LOAD_STAGE::MAKING_VIEWS:
      return 0.75;
    case LOAD_STAGE::DONE:
      return 1;
  }
  return 1;
}

std::string describeLoadStage(LOAD_STAGE stage, const std::string& fileName, int xRes, int yRes) {
  switch (stage) {
    case LOAD_STAGE::READING:
      return "Reading " + fileName;
    case LOAD_STAGE::TRANSFORMING:
      return "Transforming " + std::to_string(xRes) + " x " + std::to_string(yRes) + " cells";
    case LOAD_STAGE::MAKING_VIEWS:
      return "Making the views of " + std::to_string(xRes) + " x " + std::to_string(yRes) +
             " cells";
    case LOAD_STAGE::DONE:
      return "Read " + fileName;
  }
  return "";
}

bool loadExplorerModel(EXPLORER_MODEL& model, const std::string& fileName,
                       const EXPLORER_OPTIONS& options, std::string& error,
                       const std::function<void(LOAD_STAGE, int, int)>& stageBegins) {
  stageBegins(LOAD_STAGE::READING, 0, 0);
  if (!model.load(fileName, error, explorerBytesPerCell(options),
                  [&](int xRes, int yRes) { stageBegins(LOAD_STAGE::TRANSFORMING, xRes, yRes); })) {
    return false;
  }
  // An empty mask name skips this step. A mask that cannot be loaded fails the whole load, even
  // though the picture is in by then.
  if (!options.maskFile.empty() && !model.loadMask(options.maskFile, error)) {
    return false;
  }
  model.setFilter(options.filter);
  model.setAnalysis(options.analysis);
  return true;
}

BACKGROUND_LOAD::BACKGROUND_LOAD(EXPLORER_MODEL& model, const std::string& fileName,
                                 const EXPLORER_OPTIONS& options, std::function<void()> makeViews)
    : _fileName(fileName),
      _options(options),
      _makeViews(std::move(makeViews)),
      _start(std::chrono::steady_clock::now()) {
  // Started in the body, once every member is initialised, because the thread uses them at once.
  // It works on copies of the name and options but refers to the caller's model, which must
  // outlive it.
  _thread = std::thread([this, &model] {
    std::string error;
    const bool ok = loadExplorerModel(model, _fileName, _options, error,
                                      [this](LOAD_STAGE stage, int xRes, int yRes) {
                                        // The size goes in before the stage, so whoever sees
                                        // TRANSFORMING also reads the size that belongs to it.
                                        _xRes = xRes;
                                        _yRes = yRes;
                                        _stage = stage;
                                      });
    if (ok && _makeViews) {
      _stage = LOAD_STAGE::MAKING_VIEWS;
      _makeViews();
    }
    _succeeded = ok;
    _error = error;
    {
      // Without the lock, DONE could be stored between a waiter's check and its sleep, and the
      // notification would be lost.
      std::lock_guard<std::mutex> lock(_doneMutex);
      _stage = LOAD_STAGE::DONE;  // publishes the model and the result
    }
    _doneSignal.notify_all();
  });
}

bool BACKGROUND_LOAD::waitFinished(std::chrono::milliseconds most) {
  std::unique_lock<std::mutex> lock(_doneMutex);
  return _doneSignal.wait_for(lock, most, [this] { return finished(); });
}

BACKGROUND_LOAD::~BACKGROUND_LOAD() {
  join();
}

void BACKGROUND_LOAD::join() {
  if (_thread.joinable()) {
    _thread.join();
  }
}

double BACKGROUND_LOAD::seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
}

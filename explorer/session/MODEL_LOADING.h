// Reading the explorer's picture and setting up its model as the command
// line asks (mask, filter, analysis), in stages a progress display can
// follow: the file read, then its first transform. loadExplorerModel does
// it on the calling thread; BACKGROUND_LOAD on a thread of its own, so that
// a window can open at once and show the stage while a big file loads, and
// then makes there what the window shows first (its views). The model
// belongs to the loading thread until finished() says it is done.
#ifndef MODEL_LOADING_H
#define MODEL_LOADING_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "EXPLORER_MODEL.h"
#include "EXPLORER_OPTIONS.h"

enum class LOAD_STAGE { READING, TRANSFORMING, MAKING_VIEWS, DONE };

// The share of the work done when a stage begins, for a progress bar (the
// transform of a big field takes about as long as its reading, its views a
// little less), and what the stage is doing, in words.
double loadStageFraction(LOAD_STAGE stage);
std::string describeLoadStage(LOAD_STAGE stage, const std::string& fileName, int xRes, int yRes);

// Reads `fileName` into `model` with the options' mask, filter and
// analysis; `stageBegins` is called as each stage begins (with the field's
// size once it is known, 0 before). False with the message naming the file.
bool loadExplorerModel(EXPLORER_MODEL& model, const std::string& fileName,
                       const EXPLORER_OPTIONS& options, std::string& error,
                       const std::function<void(LOAD_STAGE, int xRes, int yRes)>& stageBegins);

class BACKGROUND_LOAD {
 public:
  // Starts loading at once; `model` must not be touched until finished().
  // Once it has loaded, `makeViews` runs on the same thread.
  BACKGROUND_LOAD(EXPLORER_MODEL& model, const std::string& fileName,
                  const EXPLORER_OPTIONS& options, std::function<void()> makeViews);
  ~BACKGROUND_LOAD();  // waits for the thread
  BACKGROUND_LOAD(const BACKGROUND_LOAD&) = delete;
  BACKGROUND_LOAD& operator=(const BACKGROUND_LOAD&) = delete;

  bool finished() const { return _stage.load() == LOAD_STAGE::DONE; }
  // Waits until finished() or for `most` at most; whether it has finished.
  bool waitFinished(std::chrono::milliseconds most);
  // Waits for the thread to end (at once once finished()).
  void join();
  LOAD_STAGE stage() const { return _stage.load(); }
  int xRes() const { return _xRes.load(); }
  int yRes() const { return _yRes.load(); }
  const std::string& fileName() const { return _fileName; }
  double seconds() const;
  // Valid once finished(): whether it worked, and the message when not.
  bool succeeded() const { return _succeeded; }
  const std::string& error() const { return _error; }

 private:
  std::string _fileName;
  EXPLORER_OPTIONS _options;
  std::function<void()> _makeViews;
  std::atomic<LOAD_STAGE> _stage{LOAD_STAGE::READING};
  std::atomic<int> _xRes{0};
  std::atomic<int> _yRes{0};
  // written by the thread before it sets the stage to DONE
  bool _succeeded = false;
  std::string _error;
  std::chrono::steady_clock::time_point _start;
  std::mutex _doneMutex;
  std::condition_variable _doneSignal;
  std::thread _thread;
};

#endif

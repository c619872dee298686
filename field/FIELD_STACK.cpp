/*
 * Plays a sequence of frames through a small cache filled by the calling thread and a pool of
 * readers. Each cached frame has a slot that goes from QUEUED to READING to READY or FAILED;
 * _mutex guards the slots and the queue, and _changed announces their changes. frame() settles the
 * wanted slot, then schedule() queues the frames after it and evict() drops those no longer near.
 * Files are read with _mutex released, so a slow read does not block the other calls. open() must
 * succeed before frames are asked for; what it sets stays fixed afterwards and is read without the
 * lock.
 */
#include "FIELD_STACK.h"

#include <algorithm>
#include <chrono>

namespace {

// HDF5 and cfitsio as Debian builds them take one caller at a time.
bool readOneAtATime(const FIELD_FILE_INFO& info) {
  // Matches words in the format's descriptive text, so rewording that text in a format would
  // silently end the serialising of its reads.
  return info.format.find("HDF5") != std::string::npos ||
         info.format.find("netCDF") != std::string::npos ||
         info.format.find("FITS") != std::string::npos;
}

std::string sizeText(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

FIELD_STACK::~FIELD_STACK() {
  {
    // The flag is set under the mutex so that a reader between its test and its wait cannot miss
    // the wake-up. The lock must be released before the joins, as a reader finishing a read needs
    // it to store the result.
    std::lock_guard<std::mutex> lock(_mutex);
    _stopping = true;
    _queue.clear();
  }
  _changed.notify_all();
  for (std::thread& reader : _readers) {
    reader.join();
  }
}

bool FIELD_STACK::open(const std::vector<std::string>& files, std::string& error,
                       const FIELD_STACK_OPTIONS& options) {
  if (!_sources.empty() || files.empty()) {
    error = files.empty() ? " No file to read" : " The stack is open already";
    return false;
  }
  // Gathered in locals: a failure on a later file leaves the stack unopened, and open() can be
  // called again.
  std::vector<SOURCE> sources;
  FIELD_FILE_INFO firstInfo;
  int width = 0, height = 0;
  for (size_t i = 0; i < files.size(); i++) {
    FIELD_FILE_LAYOUT layout;
    if (!describeFieldFile(files[i], layout, error)) {
      return false;
    }
    if (i == 0) {
      width = layout.width;
      height = layout.height;
      firstInfo = layout.info;
    } else if (layout.width != width || layout.height != height) {
      error = " Cannot read " + files[i] + ": its frames are " +
              sizeText(layout.width, layout.height) + ", but those of " + files[0] + " are " +
              sizeText(width, height) + " (the frames of a stack have one size)";
      return false;
    }
    // A file that reports no frames still gets one entry, whose read then decides.
    for (int f = 0; f < std::max(1, layout.info.frames); f++) {
      sources.push_back({files[i], f, readOneAtATime(layout.info)});
    }
  }
  _sources = std::move(sources);
  _width = width;
  _height = height;
  _info = firstInfo;
  _info.frames = frames();
  _options = options;
  // At most frames() - 1, since one more step round the loop would come back to k itself. The
  // cache then holds at least k and its read-ahead: readAhead 3 with cachedFrames 2 gives 4. A
  // single frame gives readAhead 0 and no threads.
  _options.readAhead = std::max(0, std::min(_options.readAhead, frames() - 1));
  _options.cachedFrames = std::max(_options.cachedFrames, _options.readAhead + 1);
  const int readers = _options.readAhead > 0 ? std::max(1, _options.readers) : 0;
  for (int i = 0; i < readers; i++) {
    // Started last, because the readers use _sources, _options and the size without a lock.
    _readers.emplace_back(&FIELD_STACK::readerLoop, this);
  }
  return true;
}

std::string FIELD_STACK::frameName(int k) const {
  const SOURCE& source = _sources[k];
  // Frames of one file are neighbours in _sources, so looking one entry to each side tells whether
  // the file gave several.
  const bool ofStackFile = (k > 0 && _sources[k - 1].file == source.file) ||
                           (k + 1 < frames() && _sources[k + 1].file == source.file);
  return ofStackFile ? source.file + " frame " + std::to_string(source.frame) : source.file;
}

int FIELD_STACK::distanceAfter(int k, int j) const {
  // The added frames() lifts C++'s negative remainder: with 10 frames, from 8 to 1 is -7, then 3;
  // from 8 to 7 is 9, the farthest.
  return ((j - k) % frames() + frames()) % frames();
}

bool FIELD_STACK::readFrame(int k, LOADED_FIELD& out, std::string& error) {
  const SOURCE& source = _sources[k];
  FIELD_READ_OPTIONS options;
  options.bytesPerCell = _options.bytesPerCell;
  options.frame = source.frame;
  LOADED_FIELD field;
  bool ok;
  {
    // Taken only around the file read and never while _mutex is held, so the two locks cannot
    // block each other. Reads through readNow share it too.
    std::unique_lock<std::mutex> one(_oneReader, std::defer_lock);
    if (source.oneAtATime) {
      one.lock();
    }
    ok = readFieldFile(source.file, field, error, options);
  }
  if (ok && (field.cells.xRes() != _width || field.cells.yRes() != _height)) {
    // the file was changed after the stack was opened
    error = " Cannot read " + frameName(k) + ": it is now " +
            sizeText(field.cells.xRes(), field.cells.yRes()) + ", but the stack is " +
            sizeText(_width, _height);
    ok = false;
  }
  if (ok) {
    out = std::move(field);
  }
  return ok;
}

// Touches neither the slots nor _framesRead, so it needs no _mutex.
bool FIELD_STACK::readNow(int k, LOADED_FIELD& out, std::string& error) {
  if (k < 0 || k >= frames()) {
    error = " There is no frame " + std::to_string(k) + ": the stack has frames 0 to " +
            std::to_string(frames() - 1);
    return false;
  }
  return readFrame(k, out, error);
}

// Called with the lock held and returns with it held, but lets go in between: iterators and slot
// values the caller looked up before are out of date. READING keeps evict() and forget() off the
// slot and makes other callers of frame(k) wait instead of reading it twice.
void FIELD_STACK::readSlot(int k, std::unique_lock<std::mutex>& lock) {
  _slots[k].state = SLOT_STATE::READING;
  lock.unlock();
  auto field = std::make_shared<LOADED_FIELD>();
  std::string error;
  const bool ok = readFrame(k, *field, error);
  lock.lock();
  _framesRead++;
  SLOT& slot = _slots[k];  // made again if it was let go meanwhile
  slot.state = ok ? SLOT_STATE::READY : SLOT_STATE::FAILED;
  slot.field = ok ? std::shared_ptr<const LOADED_FIELD>(std::move(field)) : nullptr;
  slot.error = error;
  // Everyone is woken because idle readers, frame() and waitUntilHeld() wait on this one condition
  // for different things.
  _changed.notify_all();
}

void FIELD_STACK::readerLoop() {
  std::unique_lock<std::mutex> lock(_mutex);
  while (true) {
    _changed.wait(lock, [&] { return _stopping || !_queue.empty(); });
    if (_stopping) {
      return;
    }
    const int k = _queue.front();
    _queue.pop_front();
    auto it = _slots.find(k);
    if (it == _slots.end() || it->second.state != SLOT_STATE::QUEUED) {
      continue;  // let go, or taken by frame() meanwhile
    }
    readSlot(k, lock);
  }
}

void FIELD_STACK::schedule(int k) {
  for (int step = 1; step <= _options.readAhead; step++) {
    const int j = (k + step) % frames();
    // A frame with a slot in any state is left alone, so a failed one is not retried from here but
    // only when frame() asks for it.
    if (_slots.count(j) == 0) {
      _slots[j].state = SLOT_STATE::QUEUED;
      _queue.push_back(j);
    }
  }
  // the nearest frames first
  std::sort(_queue.begin(), _queue.end(),
            [&](int a, int b) { return distanceAfter(k, a) < distanceAfter(k, b); });
  _changed.notify_all();
}

void FIELD_STACK::evict(int k) {
  // frames beyond the read-ahead that are not being read go, the farthest
  // after k (the ones just passed) first
  std::vector<int> candidates;
  // Frame k (distance 0) and its read-ahead are never candidates. A frame being read is spared
  // too, so the slots can outnumber cachedFrames for a while.
  for (const auto& entry : _slots) {
    const int d = distanceAfter(k, entry.first);
    if (d > _options.readAhead && entry.second.state != SLOT_STATE::READING) {
      candidates.push_back(entry.first);
    }
  }
  std::sort(candidates.begin(), candidates.end(),
            [&](int a, int b) { return distanceAfter(k, a) > distanceAfter(k, b); });
  for (int j : candidates) {
    if (static_cast<int>(_slots.size()) <= _options.cachedFrames) {
      break;
    }
    // Slot and queue entry go together. Anyone still holding the frame keeps it alive through the
    // shared pointer.
    _slots.erase(j);
    _queue.erase(std::remove(_queue.begin(), _queue.end(), j), _queue.end());
  }
}

bool FIELD_STACK::frame(int k, std::shared_ptr<const LOADED_FIELD>& out, std::string& error) {
  if (k < 0 || k >= frames()) {
    error = " There is no frame " + std::to_string(k) + ": the stack has frames 0 to " +
            std::to_string(frames() - 1);
    return false;
  }
  std::unique_lock<std::mutex> lock(_mutex);
  auto it = _slots.find(k);
  // A frame still queued is read here at once, not left to the pool, which may be busy or have no
  // threads. Its queue entry stays behind, and readerLoop() skips it by its state.
  if (it == _slots.end() || it->second.state == SLOT_STATE::QUEUED ||
      it->second.state == SLOT_STATE::FAILED) {
    readSlot(k, lock);  // a failed read is tried again: the file may be back
  }
  _changed.wait(lock, [&] { return _slots[k].state != SLOT_STATE::READING; });
  // Copied before evict() and later changes to the map; the copy shares the field, not its cells.
  const SLOT slot = _slots[k];
  schedule(k);
  evict(k);
  if (slot.state != SLOT_STATE::READY) {
    error = slot.error;
    return false;
  }
  out = slot.field;
  return true;
}

void FIELD_STACK::forget(int k) {
  std::lock_guard<std::mutex> lock(_mutex);
  auto it = _slots.find(k);
  if (it != _slots.end() && it->second.state != SLOT_STATE::READING) {
    _slots.erase(it);
    _queue.erase(std::remove(_queue.begin(), _queue.end(), k), _queue.end());
  }
}

bool FIELD_STACK::holds(int k) const {
  std::lock_guard<std::mutex> lock(_mutex);
  auto it = _slots.find(k);
  // Uses find, as operator[] would add an empty slot and make the frame look queued.
  return it != _slots.end() && it->second.state == SLOT_STATE::READY;
}

bool FIELD_STACK::reading(int k) const {
  std::lock_guard<std::mutex> lock(_mutex);
  auto it = _slots.find(k);
  return it != _slots.end() &&
         (it->second.state == SLOT_STATE::QUEUED || it->second.state == SLOT_STATE::READING);
}

int FIELD_STACK::heldFrames() const {
  std::lock_guard<std::mutex> lock(_mutex);
  int held = 0;
  for (const auto& entry : _slots) {
    // Counts READY slots only, so it can be below the slot count that evict() limits.
    held += entry.second.state == SLOT_STATE::READY ? 1 : 0;
  }
  return held;
}

long long FIELD_STACK::framesRead() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _framesRead;
}

bool FIELD_STACK::waitUntilHeld(int k, int milliseconds) const {
  std::unique_lock<std::mutex> lock(_mutex);
  // Only waits and asks for no read: a frame that is not queued, or has failed, usually runs to
  // the time limit and gives false.
  return _changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] {
    auto it = _slots.find(k);
    return it != _slots.end() && it->second.state == SLOT_STATE::READY;
  });
}

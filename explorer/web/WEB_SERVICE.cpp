/*
 * Runs one served session on a thread inside another program. start() checks the options, fills
 * the site and the session and binds the port on the caller's thread, then hands all of it to a
 * new thread that runs the loop. From then on the caller's side keeps to the port, the token, the
 * atomic running flag and stop(), which posts its request to the loop and does not call the hub
 * itself.
 */
#include "WEB_SERVICE.h"

#include <unistd.h>

#include <boost/asio/post.hpp>

#include "WEB_FRAMING.h"
#include "WEB_HUB.h"
#include "WEB_RUN.h"
#include "WEB_STATIC_FILES.h"
#include "WEB_TOKEN.h"

namespace {

// What a session on a picture in memory cannot take from the command line.
bool servedOptions(const EXPLORER_OPTIONS& options, std::string& reason) {
  if (!options.files.empty() || !options.liveStream.empty() || options.frame >= 0) {
    reason = "the picture is the array handed over: no file, stack, frame or live stream";
    return false;
  }
  if (options.headless() || options.serve || options.help || options.version) {
    reason = "a served array takes no --save, --profile, --serve, --help or --version";
    return false;
  }
  return true;
}

}  // namespace

bool WEB_SERVICE::start(LOADED_FIELD&& picture, const std::string& name,
                        const EXPLORER_OPTIONS& options, const WEB_SERVICE_PLACE& place,
                        std::string& reason) {
  if (_started) {
    reason = "this server has been started already";
    return false;
  }
  _started = true;  // even when it fails: its io_context and session are spent
  // The chain ends at the first refusal, whose reason is the one the caller gets; the token is
  // made last and written straight into the site.
  if (!servedOptions(options, reason) || !acceptableFrameAncestors(place.frameAncestors, reason) ||
      !randomToken(kTokenRandomBytes, _site.token, reason)) {
    return false;
  }
  _site.root = realFolder(place.webFolder);
  if (_site.root.empty() || access((_site.root + "/index.html").c_str(), R_OK) != 0) {
    reason = "no web folder with the page's index.html at " + place.webFolder;
    return false;
  }
  _site.frameAncestors = place.frameAncestors;
  if (picture.cells.xRes() < 1 || picture.cells.yRes() < 1) {
    reason = "the picture has no cells";
    return false;
  }
  _session.spaceView = options.spaceView;
  _session.spectrumView = options.spectrumView;
  _session.mapGiven = options.colormapGiven;
  _session.map = options.colormap;
  _session.model.adopt(std::move(picture), name);
  if (!options.maskFile.empty() && !_session.model.loadMask(options.maskFile, reason)) {
    return false;
  }
  _session.model.setFilter(options.filter);
  _session.model.setAnalysis(options.analysis);
  // Bound after the checks of the picture and the mask, so that a refusal there leaves no port
  // taken. No thread exists yet either, and stop() then returns at once.
  if (!listenOn(_acceptor, place.host, place.port, reason)) {
    reason = "cannot serve on " + place.host + ":" + std::to_string(place.port) + ": " + reason;
    return false;
  }
  // Read before the thread starts, because the acceptor is the thread's to use and close
  // afterwards.
  _port = _acceptor.local_endpoint().port();
  // Raised before the thread exists: set later, it could overwrite the false of a session that had
  // already ended, and running() would stay true.
  _running = true;
  _thread = std::thread([this] {
    runSession(_io, _acceptor, _session, _site, [this](WEB_HUB& hub) { _hub = &hub; });
    _hub = nullptr;
    // the port is free again once stopped, not when this object goes
    boost::system::error_code ignored;
    _acceptor.close(ignored);
    _running = false;
  });
  return true;
}

void WEB_SERVICE::stop() {
  // Two callers may arrive together: the second waits here until the first has joined, then finds
  // nothing joinable. Joining twice would throw.
  std::lock_guard<std::mutex> lock(_stopping);
  if (!_thread.joinable()) {
    return;
  }
  // on the loop's thread, the one that owns the hub; never run once the loop has ended
  boost::asio::post(_io, [this] {
    if (_hub != nullptr && !_hub->stopping()) {
      _hub->stop();
    }
  });
  _thread.join();
}

/*
 * Turns each page's messages into session commands and decides what each page is sent back.
 * receive() parses and counts a message and handle() runs it; most kinds then mark the session
 * dirty and the page as waiting, which stateDue() reports and sendState() settles. Readouts, texts
 * and saved files go to the outbox at once, while tiles are only noted by view() and handed out
 * one at a time by nextTileFrame(). The pages share one session and one pair of panes, so the
 * panes are made to suit the most demanding page.
 */
#include "WEB_SESSION_DRIVER.h"

#include <algorithm>

#include "EXPLORER_COMMANDS.h"
#include "POINTER_COMMANDS.h"
#include "SESSION_KEYS.h"
#include "SESSION_MESSAGES.h"
#include "SESSION_VIEWS.h"
#include "STACK_COMMANDS.h"
#include "WEB_SAVE.h"
#include "WEB_SETTINGS.h"
#include "WEB_STATE.h"
#include "WEB_TILES.h"

WEB_SESSION_DRIVER::WEB_SESSION_DRIVER(EXPLORER_SESSION& session, WEB_OUTBOX& outbox)
    : _session(session), _outbox(outbox) {}

void WEB_SESSION_DRIVER::connect(int client) {
  // Assigning a fresh record means a client number used again starts with no greeting, no views
  // and no memory of tiles sent.
  _clients[client] = CLIENT();
}

void WEB_SESSION_DRIVER::disconnect(int client) {
  _clients.erase(client);
}

bool WEB_SESSION_DRIVER::receive(int client, const std::string& text, std::string& reason) {
  CLIENT_MESSAGE message;
  if (!parseClientMessage(text, message, reason)) {
    return false;
  }
  const auto found = _clients.find(client);
  if (found == _clients.end()) {
    reason = "a message from a page not connected";
    return false;
  }
  CLIENT& c = found->second;
  // Only hello is taken from a page that has not greeted; sendState() also passes such pages over.
  if (!c.greeted && message.kind != MESSAGE_KIND::HELLO) {
    reason = "a message before hello";
    return false;
  }
  // Counted before the message runs and sent with each state, hello included: after hello and two
  // sets the state says 3, so the page knows that both sets are in it.
  c.answered++;
  return handle(client, c, message, reason);
}

bool WEB_SESSION_DRIVER::handle(int client, CLIENT& c, const CLIENT_MESSAGE& m,
                                std::string& reason) {
  std::string said;
  switch (m.kind) {
    case MESSAGE_KIND::HELLO: {
      c.greeted = true;
      c.waitsForState = true;
      SETTINGS settings;
      // A fragment that cannot be read is reported and nothing of it is applied, but the page is
      // still greeted and still gets its state.
      if (!m.fragment.empty() && !fragmentSettings(m.fragment, settings, said)) {
        message(client, said);
        break;
      }
      defaultScaleUnlessGiven(settings);
      if (!m.fragment.empty() && !applySettings(_session, settings, said)) {
        message(client, said);
      }
      break;
    }
    case MESSAGE_KIND::SET:
      if (!applySettings(_session, m.settings, said)) {
        message(client, said);
      }
      break;
    case MESSAGE_KIND::KEY:
      runKey(client, c, m.key);
      break;
    case MESSAGE_KIND::VIEW:
      view(client, c, m);
      return true;  // the state follows only if the panes changed
    case MESSAGE_KIND::PAINT:
      paintCell(_session, m.x, m.y);
      break;
    case MESSAGE_KIND::MASK:
      if (!paintMaskCells(_session, m.x0, m.y0, m.x1, m.y1, m.pass)) {
        message(client, "the spectrogram takes no mask strokes");
      }
      break;
    case MESSAGE_KIND::READOUT: {
      c.viewer.pointerPane = m.pane;
      c.viewer.pointerX = m.x;
      c.viewer.pointerY = m.y;
      WEB_FRAME frame;
      frame.bytes = readoutMessage(m.pane, pointerReadout(_session, c.viewer));
      _outbox.send(client, std::move(frame));
      // Returns early because a readout changes nothing in the session, so no state needs to
      // follow.
      return true;
    }
    case MESSAGE_KIND::FRAME:
      if (m.frame >= frameCount(_session)) {
        message(client, "there is no frame " + std::to_string(m.frame) + " (frames 0 to " +
                            std::to_string(frameCount(_session) - 1) + ")");
      } else {
        showFrame(_session, m.frame);
      }
      break;
    case MESSAGE_KIND::SAVE:
      save(client);
      break;
    case MESSAGE_KIND::QUIT:
      quit(_session);
      break;
  }
  (void)reason;
  c.waitsForState = true;
  _dirty = true;
  return true;
}

void WEB_SESSION_DRIVER::runKey(int client, CLIENT& c, char key) {
  switch (key) {
    case 'w':
      save(client);
      return;
    case 'm':
      message(client, "m records the window: a page has none here");
      return;
    case '0':
    case 'h':
      message(client, std::string(1, key) + " is the page's own key");
      return;
    default:
      break;
  }
  // The leading :: reaches the session's own function; without it the name would find this class's
  // method.
  if (!::runKey(_session, c.viewer, static_cast<unsigned char>(key)).known) {
    message(client, std::string("no key '") + key + "'");
  }
}

void WEB_SESSION_DRIVER::view(int client, CLIENT& c, const CLIENT_MESSAGE& m) {
  PANE_REQUEST& request = c.panes[m.pane];
  request.level = m.level;
  // The newest view replaces the one before it, so tiles of the old view not yet handed out are
  // forgotten. pending shrinks as tiles go out, while asked keeps the full list for tileWanted().
  request.pending.assign(m.tiles.begin(), m.tiles.end());
  request.asked.clear();
  for (const TILE_ADDRESS& tile : m.tiles) {
    request.asked.insert({tile.column, tile.row});
  }
  request.open = true;
  request.views++;
  updatePanes();  // a level finer than the finest made is made now
  // Read after updatePanes(), so that it is the revision of the pane as this view finds it and not
  // of one about to be remade.
  request.revision = _session.panes[m.pane].revision();
  _outbox.viewReplaced(client, m.pane);
  _outbox.tilesWaiting(client);
}

bool WEB_SESSION_DRIVER::tileWanted(int client, const TILE_KEY& key) const {
  const auto found = _clients.find(client);
  if (found == _clients.end()) {
    return false;
  }
  const PANE_REQUEST& request = found->second.panes[key.pane];
  // The level counts as well as the place: column 2, row 1 of a level the page has since left is
  // no longer wanted.
  return request.level == key.level && request.asked.count({key.column, key.row}) != 0;
}

void WEB_SESSION_DRIVER::tileDropped(int client, const TILE_KEY& key) {
  const auto found = _clients.find(client);
  if (found != _clients.end()) {
    // With the entry gone, the next request for this tile is not skipped as already sent, unless
    // the page itself says it holds a copy.
    found->second.sent.erase(key);
  }
}

bool WEB_SESSION_DRIVER::nextTileFrame(int client, WEB_FRAME& frame) {
  const auto found = _clients.find(client);
  if (found == _clients.end()) {
    return false;
  }
  CLIENT& c = found->second;
  // Two turns let a pane with nothing to send pass to the other. nextPane flips before anything is
  // returned, so when both panes have tiles waiting they go out as 0, 1, 0, 1 and neither holds
  // the other up.
  for (int turn = 0; turn < 2; turn++) {
    const int pane = c.nextPane;
    c.nextPane = 1 - pane;
    PANE_REQUEST& request = c.panes[pane];
    const PANE_VIEW& paneView = _session.panes[pane];
    const VIEW_PYRAMID& pyramid = paneView.pyramid();
    while (!request.pending.empty()) {
      const TILE_ADDRESS tile = request.pending.front();
      request.pending.pop_front();
      // Lower levels are finer: with finestMade() at 2, a request for level 1 has no cells to
      // encode yet and is dropped.
      if (!paneView.made() || request.level >= pyramid.levels() ||
          request.level < pyramid.finestMade()) {
        continue;  // the pane changed since: the page asks again after the state
      }
      const FIELD_2D& cells = pyramid.level(request.level);
      const CELL_BOX box = tileCells(cells.xRes(), cells.yRes(), tile.column, tile.row);
      if (box.empty()) {
        continue;
      }
      const TILE_KEY key{pane, request.level, tile.column, tile.row};
      // the revision the page holds it at: as it says, else as last sent
      const auto sent = c.sent.find(key);
      // If the page says it holds revision 7, that wins over a recorded 5; with no word from the
      // page the 5 is used; with neither, -1 makes the tile go out whatever has changed.
      const long held = tile.held != kNoHeldRevision ? tile.held
                        : sent != c.sent.end()       ? sent->second
                                                     : -1;
      // The changed area is brought to the tile's level and cut with the tile's cells. Say the
      // tile is held at 5, the pane is at 8 and the strokes since lie elsewhere: the cut is empty,
      // nothing is sent and the record moves to 8, so those strokes are not looked at again.
      if (held >= 0 &&
          boxAtLevel(paneView.changedSince(held), request.level).intersected(box).empty()) {
        c.sent[key] = paneView.revision();  // the page's copy is current
        continue;
      }
      c.sent[key] = paneView.revision();
      const std::vector<uint8_t> bytes =
          encodeTile(cells, pane, request.level, tile.column, tile.row, paneView.revision());
      frame.kind = FRAME_KIND::TILE;
      frame.tile = key;
      frame.bytes.assign(bytes.begin(), bytes.end());
      return true;
    }
    // Reached only once the pane's pending tiles are used up, so it follows the last of them. It
    // also comes when the view asked for no tiles or all were skipped, and clearing open makes it
    // go once for each view.
    if (request.open) {
      request.open = false;
      // as of the revision the view came at: tiles sent later are newer still
      frame.kind = FRAME_KIND::VIEWED;
      frame.tile.pane = pane;
      frame.bytes = viewedMessage(pane, request.views, request.level, request.revision);
      return true;
    }
  }
  return false;
}

void WEB_SESSION_DRIVER::save(int client) {
  std::vector<WEB_FILE> files;
  std::string error;
  // The number rises before the writers run, so a failed save uses one up too. The counter is
  // shared by all pages, so two pages saving in turn get different numbers. Files made before a
  // failure are still sent below.
  const bool made = savedFiles(_session, ++_saves, files, error);
  std::string names;
  for (const WEB_FILE& file : files) {
    WEB_FRAME frame;
    frame.kind = FRAME_KIND::FILE;
    const std::vector<uint8_t> bytes = encodeFileFrame(file.name, file.bytes);
    frame.bytes.assign(bytes.begin(), bytes.end());
    _outbox.send(client, std::move(frame));
    names += (names.empty() ? "" : ", ") + file.name;
  }
  if (!files.empty()) {
    say(_session, " Sent " + names + " to a page");
  }
  if (!made) {
    say(_session, error);
  }
}

void WEB_SESSION_DRIVER::message(int client, const std::string& text) {
  WEB_FRAME frame;
  frame.bytes = textMessage(text);
  _outbox.send(client, std::move(frame));
}

void WEB_SESSION_DRIVER::updatePanes() {
  // Finds the finest level wanted for each pane: with one page at level 3, another at 1 and a
  // third that has sent no view (-1), the result is 1. It stays -1 while no page has a view of
  // that pane.
  int wanted[2] = {-1, -1};
  for (const auto& entry : _clients) {
    for (int pane = 0; pane < 2; pane++) {
      const int level = entry.second.panes[pane].level;
      if (level >= 0 && (wanted[pane] < 0 || level < wanted[pane])) {
        wanted[pane] = level;
      }
    }
  }
  if (updatePaneViews(_session, wanted)) {
    _dirty = true;
  }
}

bool WEB_SESSION_DRIVER::stateDue() const {
  if (_dirty) {
    return true;
  }
  return std::any_of(_clients.begin(), _clients.end(),
                     [](const auto& entry) { return entry.second.waitsForState; });
}

void WEB_SESSION_DRIVER::sendState() {
  // This comes before the flag is cleared because it may set the flag itself; the other way round,
  // the state just sent would be followed by a needless one. It also lets the body describe panes
  // that are up to date.
  updatePanes();
  _dirty = false;
  std::string body = stateBody(_session);
  // The text itself decides whether anything changed: a command with no visible effect gives the
  // same body, the revision stays, and only the pages waiting are answered.
  const bool changed = body != _lastBody;
  if (changed) {
    _lastBody = std::move(body);
    _stateRevision++;
  }
  for (auto& [client, c] : _clients) {
    if (c.greeted && (changed || c.waitsForState)) {
      WEB_FRAME frame;
      frame.kind = FRAME_KIND::STATE;
      // The colour maps go with a page's first state only; hasMaps is set just below and lasts
      // until the page connects again.
      frame.bytes = stateMessage(_lastBody, _stateRevision, c.answered, !c.hasMaps);
      c.waitsForState = false;
      c.hasMaps = true;
      _outbox.send(client, std::move(frame));
    }
  }
}

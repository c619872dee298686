// The session driver: the pages' messages (WEB_MESSAGE.h) turned into the
// session's commands, and what the pages are sent back: the state to every
// page after anything changed, the tiles each page asks for, readouts,
// messages and saved files. Each page is a client with a viewer of its own
// (its pointer for the readout and `v`), the tiles its newest view of each
// pane asks for and not yet sent, and the pane revision each tile was last
// sent at (or the one the page says it holds a tile at), so that after a
// stroke only the tiles over changed cells go again. A page's command gets
// it a state (after whatever the command sent), even when nothing changed,
// so that it knows when its command is in what it draws. Single-threaded: every call comes from the
// thread that owns the session.
#ifndef WEB_SESSION_DRIVER_H
#define WEB_SESSION_DRIVER_H

#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "EXPLORER_SESSION.h"
#include "EXPLORER_VIEWER.h"
#include "WEB_MESSAGE.h"
#include "WEB_OUTBOX.h"

class WEB_SESSION_DRIVER {
 public:
  WEB_SESSION_DRIVER(EXPLORER_SESSION& session, WEB_OUTBOX& outbox);

  void connect(int client);
  void disconnect(int client);

  // A page's text message: false with the reason when it is no valid
  // message (or comes before `hello`), and its connection is to be closed.
  bool receive(int client, const std::string& text, std::string& reason);

  // The next frame of the tiles the client waits for (a tile, or the
  // `viewed` after a view's last); false when there is none.
  bool nextTileFrame(int client, WEB_FRAME& frame);
  // Whether the client's newest view of the tile's pane still asks for it.
  bool tileWanted(int client, const TILE_KEY& key) const;
  // A tile handed out and then dropped unsent: not taken as sent.
  void tileDropped(int client, const TILE_KEY& key);

  // Something outside the pages' messages may have changed the session
  // (a live frame, a playback frame).
  void changed() { _dirty = true; }
  // A state is due: the session may have changed, or a page waits for one.
  bool stateDue() const;
  // Brings the panes up to date and sends the state: to every page that
  // said hello when what pages draw changed, else to those waiting for it.
  void sendState();

  bool quitting() const { return _session.quit; }

 private:
  struct PANE_REQUEST {
    int level = -1;  // of the newest view; -1 before any
    std::deque<TILE_ADDRESS> pending;
    std::set<std::pair<int, int>> asked;  // every tile it asked for
    bool open = false;                    // its `viewed` not yet sent
    long views = 0;                       // of this pane from this page, the newest's number
    long revision = 0;                    // of the pane when the view came
  };
  struct CLIENT {
    EXPLORER_VIEWER viewer;
    bool greeted = false;
    bool waitsForState = false;  // a command of its own asks for one
    bool hasMaps = false;        // the colour maps came in an earlier state
    long answered = 0;           // its messages handled
    PANE_REQUEST panes[2];
    std::map<TILE_KEY, long> sent;  // the pane revision each tile was sent at
    int nextPane = 0;               // the panes take turns
  };

  bool handle(int client, CLIENT& c, const CLIENT_MESSAGE& message, std::string& reason);
  void runKey(int client, CLIENT& c, char key);
  void view(int client, CLIENT& c, const CLIENT_MESSAGE& message);
  void save(int client);
  void message(int client, const std::string& text);
  // Both panes made down to the finest level a page's view asks for.
  void updatePanes();

  EXPLORER_SESSION& _session;
  WEB_OUTBOX& _outbox;
  std::map<int, CLIENT> _clients;
  bool _dirty = true;
  std::string _lastBody;
  long _stateRevision = 0;
  int _saves = 0;
};

#endif

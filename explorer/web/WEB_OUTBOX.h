// What goes from the session driver to the pages, and the way it goes: a
// frame for one page (a text, a tile, a file, the state), and the server's
// side of it (WEB_OUTBOX), which puts frames on a page's connection and
// pulls its tiles from the driver as the connection has room for them.
#ifndef WEB_OUTBOX_H
#define WEB_OUTBOX_H

#include <memory>
#include <string>
#include <tuple>

// A tile of a pane's pyramid: pane, level, column, row.
struct TILE_KEY {
  int pane = 0;
  int level = 0;
  int column = 0;
  int row = 0;
  bool operator<(const TILE_KEY& o) const {
    return std::tie(pane, level, column, row) < std::tie(o.pane, o.level, o.column, o.row);
  }
  bool operator==(const TILE_KEY& o) const {
    return pane == o.pane && level == o.level && column == o.column && row == o.row;
  }
};

enum class FRAME_KIND {
  TEXT,    // a JSON message
  STATE,   // the state: a newer one replaces one not yet sent
  TILE,    // binary: dropped when a newer view of its pane no longer asks for it
  VIEWED,  // a view's tiles all sent: dropped when a newer view of its pane came
  FILE,    // binary
};

struct WEB_FRAME {
  FRAME_KIND kind = FRAME_KIND::TEXT;
  std::string bytes;
  TILE_KEY tile;  // of a TILE; of a VIEWED its pane
  bool binary() const { return kind == FRAME_KIND::TILE || kind == FRAME_KIND::FILE; }
};

// One connection's place among those the server allows at once, taken
// while the object lives. The count it keeps outlives the hub that made it,
// so a connection that goes last, as the loop is taken apart, gives back
// its place safely.
class CONNECTION_PLACE {
 public:
  explicit CONNECTION_PLACE(std::shared_ptr<int> taken) : _taken(std::move(taken)) { ++*_taken; }
  ~CONNECTION_PLACE() { --*_taken; }
  CONNECTION_PLACE(const CONNECTION_PLACE&) = delete;
  CONNECTION_PLACE& operator=(const CONNECTION_PLACE&) = delete;

 private:
  std::shared_ptr<int> _taken;
};

class WEB_OUTBOX {
 public:
  virtual ~WEB_OUTBOX() = default;
  // Queues a frame for the page.
  virtual void send(int client, WEB_FRAME frame) = 0;
  // The page has tiles to get: its connection pulls them (nextTile) while
  // its queue has room.
  virtual void tilesWaiting(int client) = 0;
  // A newer view of the pane came: tiles of it queued and not yet being
  // written go when the driver no longer wants them sent (tileWanted), and
  // the older view's `viewed` with them.
  virtual void viewReplaced(int client, int pane) = 0;
};

#endif

/*
 * Accepts connections in a chain, each handler starting the next accept, until the accept is
 * cancelled or the acceptor closed.
 */
#include "WEB_LISTENER.h"

#include <chrono>

#include "WEB_HTTP_SESSION.h"
#include "WEB_HUB.h"

void WEB_LISTENER::start() {
  _acceptor.async_accept([this](boost::system::error_code error,
                                boost::asio::ip::tcp::socket socket) {
    if (error == boost::asio::error::operation_aborted || !_acceptor.is_open()) {
      return;
    }
    if (error) {
      // A lasting error would fail again at once; the 100 ms wait keeps the loop from spinning on
      // it.
      _pause.expires_after(std::chrono::milliseconds(100));
      _pause.async_wait([this](boost::system::error_code) { start(); });
      return;
    }
    if (auto place = _hub.admit()) {
      std::make_shared<WEB_HTTP_SESSION>(std::move(socket), std::move(place), _hub, _site)->start();
    } else {
      boost::system::error_code ignored;
      socket.close(ignored);
    }
    start();
  });
}

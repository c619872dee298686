// WEB_LISTENER: the server's listening socket; each connection accepted
// takes one of the hub's places and becomes an HTTP session, or, with all
// places taken (or the server stopping), is closed at once.
#ifndef WEB_LISTENER_H
#define WEB_LISTENER_H

#include <memory>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "WEB_HTTP.h"

class WEB_HUB;

class WEB_LISTENER {
 public:
  WEB_LISTENER(boost::asio::ip::tcp::acceptor& acceptor, WEB_HUB& hub, const WEB_SITE& site)
      : _acceptor(acceptor), _hub(hub), _site(site), _pause(acceptor.get_executor()) {}
  void start();

 private:
  boost::asio::ip::tcp::acceptor& _acceptor;
  WEB_HUB& _hub;
  const WEB_SITE& _site;
  boost::asio::steady_timer _pause;  // after a failed accept (out of descriptors)
};

#endif

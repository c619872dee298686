// A test's own HTTP and WebSocket client over Boost.Beast, every operation
// with a deadline (a server that never answers fails the test instead of
// hanging it): one request on a fresh connection with the headers given,
// and a WebSocket that sends text or binary frames and reads the next frame
// or the close code.
#ifndef WEB_TEST_CLIENT_H
#define WEB_TEST_CLIENT_H

#include <string>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

using HEADERS = std::vector<std::pair<std::string, std::string>>;
using HTTP_ANSWER = boost::beast::http::response<boost::beast::http::string_body>;

// A request `method target` to 127.0.0.1:port; false when no answer came.
bool httpRequest(int port, boost::beast::http::verb method, const std::string& target,
                 const HEADERS& headers, HTTP_ANSWER& answer, double seconds = 20);

// Raw bytes written on a fresh connection, and what comes back until the
// server closes it (or the deadline).
std::string rawExchange(int port, const std::string& bytes, double seconds = 20);

class TEST_SOCKET {
 public:
  TEST_SOCKET();
  ~TEST_SOCKET();
  // The upgrade at `target` with the headers given; false with the HTTP
  // status of the refusal in `refusal` (0 when none came).
  bool open(int port, const std::string& target, const HEADERS& headers, int& refusal);
  bool sendText(const std::string& text);
  bool sendBinary(const std::string& bytes);
  // The next frame within the deadline; false when the connection closed
  // (closeCode() then says how) or the deadline passed.
  bool read(std::string& bytes, bool& binary, double seconds = 20);
  // The code of the close frame that came, 0 when none.
  int closeCode() const { return _closeCode; }
  std::string closeReason() const { return _closeReason; }

 private:
  bool send(const std::string& bytes, bool binary);
  // Runs the context until `done` or the deadline; at the deadline the
  // operation is cancelled and false comes back.
  bool run(bool& done, double seconds);

  boost::asio::io_context _io;
  boost::beast::websocket::stream<boost::beast::tcp_stream> _ws;
  boost::beast::flat_buffer _buffer;
  int _closeCode = 0;
  std::string _closeReason;
};

#endif

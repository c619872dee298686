/*
 * Turns Boost's asynchronous operations into blocking calls for tests. A call starts a chain of
 * handlers that capture its locals by reference, then runFor drives the io_context on the calling
 * thread until a handler sets the done flag or time runs out. httpRequest and rawExchange use a
 * context and connection of their own per call, while TEST_SOCKET keeps one of each, so open must
 * succeed before anything is sent or read.
 */
#include "web_test_client.h"

#include <chrono>
#include <functional>

#include <boost/asio/ip/tcp.hpp>

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

tcp::endpoint local(int port) {
  return tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
}

// Runs `io` until `done` or `seconds`; at the deadline `cancel` stops what
// is under way, whose handlers then run before false comes back.
template <typename CANCEL>
bool runFor(net::io_context& io, bool& done, double seconds, CANCEL cancel) {
  // A context that ran out of work stays stopped, and TEST_SOCKET uses its own again for the next
  // operation; without this no handler would run.
  io.restart();
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds));
  while (!done && std::chrono::steady_clock::now() < deadline) {
    // At most one handler runs per turn, so the flag is looked at after each.
    io.run_one_until(deadline);
  }
  if (!done) {
    cancel();
    io.restart();
    // Drains the cancelled handlers while the caller's locals they refer to still exist.
    io.run();
  }
  return done;
}

}  // namespace

bool httpRequest(int port, http::verb method, const std::string& target, const HEADERS& headers,
                 HTTP_ANSWER& answer, double seconds) {
  net::io_context io;
  beast::tcp_stream stream(io);
  http::request<http::empty_body> request(method, target, 11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  for (const auto& [name, value] : headers) {
    // set replaces a field of the same name, so a caller's Host wins over the default above, and
    // of two equal names the last stays.
    request.set(name, value);
  }
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // 64 << 20 is 67108864 bytes; a longer body ends the read with an error.
  parser.body_limit(64 << 20);
  if (method == http::verb::head) {
    // An answer to HEAD may announce a Content-Length but carries no body, which the parser would
    // otherwise wait for.
    parser.skip(true);
  }
  bool done = false, ok = false;
  stream.async_connect(local(port), [&](beast::error_code error) {
    if (error) {
      done = true;
      return;
    }
    http::async_write(stream, request, [&](beast::error_code error, size_t) {
      if (error) {
        done = true;
        return;
      }
      http::async_read(stream, buffer, parser, [&](beast::error_code error, size_t) {
        ok = !error;
        done = true;
      });
    });
  });
  runFor(io, done, seconds, [&] { stream.close(); });
  if (ok) {
    answer = parser.release();
  }
  return ok;
}

std::string rawExchange(int port, const std::string& bytes, double seconds) {
  net::io_context io;
  tcp::socket socket(io);
  std::string got;
  char chunk[4096];
  bool done = false;
  // A named std::function lets the handler start the next read; one read is pending at a time, so
  // they can share the chunk.
  std::function<void()> readMore = [&] {
    socket.async_read_some(net::buffer(chunk), [&](beast::error_code error, size_t n) {
      // Appended before the error is looked at: the server's close arrives as an error too, and is
      // the normal end here.
      got.append(chunk, n);
      if (error) {
        done = true;
        return;
      }
      readMore();
    });
  };
  socket.async_connect(local(port), [&](beast::error_code error) {
    if (error) {
      done = true;
      return;
    }
    net::async_write(socket, net::buffer(bytes), [&](beast::error_code error, size_t) {
      if (error) {
        done = true;
        return;
      }
      readMore();
    });
  });
  runFor(io, done, seconds, [&] {
    beast::error_code ignored;
    socket.close(ignored);
  });
  return done ? got : std::string("(no end within the deadline) ") + got;
}

TEST_SOCKET::TEST_SOCKET() : _ws(_io) {}

TEST_SOCKET::~TEST_SOCKET() {
  // Drops the TCP connection without a WebSocket close handshake; the error code overload keeps
  // the destructor from throwing.
  beast::error_code ignored;
  beast::get_lowest_layer(_ws).socket().close(ignored);
}

bool TEST_SOCKET::run(bool& done, double seconds) {
  return runFor(_io, done, seconds, [&] { beast::get_lowest_layer(_ws).close(); });
}

bool TEST_SOCKET::open(int port, const std::string& target, const HEADERS& headers, int& refusal) {
  refusal = 0;
  // The stream keeps the decorator after this call, so the headers are captured by copy.
  _ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
    for (const auto& [name, value] : headers) {
      request.set(name, value);
    }
  }));
  websocket::response_type response;
  bool done = false, ok = false;
  beast::get_lowest_layer(_ws).async_connect(local(port), [&](beast::error_code error) {
    if (error) {
      done = true;
      return;
    }
    _ws.async_handshake(response, "127.0.0.1:" + std::to_string(port), target,
                        [&](beast::error_code error) {
                          ok = !error;
                          done = true;
                        });
  });
  run(done, 20);
  if (!ok) {
    refusal = static_cast<int>(response.result_int());
  }
  return ok;
}

bool TEST_SOCKET::sendText(const std::string& text) {
  return send(text, false);
}

bool TEST_SOCKET::sendBinary(const std::string& bytes) {
  return send(bytes, true);
}

bool TEST_SOCKET::send(const std::string& bytes, bool binary) {
  // The text or binary mode stays set on the stream, so it is chosen anew for each message.
  _ws.binary(binary);
  bool done = false, ok = false;
  _ws.async_write(net::buffer(bytes), [&](beast::error_code error, size_t) {
    ok = !error;
    done = true;
  });
  return run(done, 20) && ok;
}

bool TEST_SOCKET::read(std::string& bytes, bool& binary, double seconds) {
  bool done = false, ok = false;
  // async_read appends to the buffer, so the previous message is dropped first.
  _buffer.consume(_buffer.size());
  _ws.async_read(_buffer, [&](beast::error_code error, size_t) {
    ok = !error;
    if (error == websocket::error::closed) {
      _closeCode = _ws.reason().code;
      _closeReason = std::string(_ws.reason().reason.c_str());
    }
    done = true;
  });
  // On failure the caller's bytes and binary stay as they were.
  if (!run(done, seconds) || !ok) {
    return false;
  }
  bytes = beast::buffers_to_string(_buffer.data());
  binary = _ws.got_binary();
  return true;
}

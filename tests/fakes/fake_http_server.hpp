#pragma once
// A scriptable HTTP/1.1 server on 127.0.0.1 (an ephemeral port) for tests
// and benchmarks. It records every request and answers each route from a
// queue of scripted replies, then from the route's handler. A reply can
// stream its body in pieces with delays, drop the connection, stall before
// its head or in the middle of its body, or send a huge body. The server
// stops itself when destroyed, releasing every stall first.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace sv::fakes {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
  std::string method;
  std::string path;    // without the query
  std::string query;   // what follows "?", empty when none
  std::string target;  // the request target as sent, not decoded
  Headers headers;     // as received, names in their own case
  std::string body;
  int client_port = 0;

  // The first header of that name (ASCII case ignored).
  std::optional<std::string> header(std::string_view name) const;
};

struct Piece {
  std::string bytes;
  std::chrono::milliseconds delay{0};  // waited before the piece is sent
};

struct Reply {
  enum class Then {
    Finish,  // end the body normally
    Drop,    // close the connection after the pieces, mid-body
    Stall,   // keep the connection open, sending nothing, until released
  };

  int status = 200;
  Headers headers;
  std::string content_type = "text/plain";
  // Sent whole, unless `streamed` is set: then `pieces` go out chunked.
  std::string body;
  bool streamed = false;
  std::vector<Piece> pieces;
  // When set, makes each piece's bytes (by its index) at the moment it is
  // sent, in place of its `bytes`: for pieces that carry their send time.
  std::function<std::string(size_t index)> make_piece;
  Then then = Then::Finish;
  // Accept the request and answer nothing until released.
  bool stall_before_head = false;
  // A body of this many bytes ("x" repeated) in place of `body`, made as it
  // is sent (never held): with its length, or chunked when `huge_chunked`.
  size_t huge_body_bytes = 0;
  bool huge_chunked = false;
  // The content of this file in place of `body`, read as it is sent.
  std::string body_file;
  // A lie: this length is announced for the huge body, whatever its size.
  size_t huge_announced_bytes = 0;
};

// Shorthands for the usual replies.
Reply text_reply(int status, std::string body, std::string content_type = "application/json");
Reply redirect_reply(int status, std::string location);
// A text/event-stream reply sending `events` (each sent as it is, so it must
// end with its blank line) `gap` apart.
Reply event_stream(std::vector<std::string> events, std::chrono::milliseconds gap = {});

struct TlsFiles {
  std::string cert_file;
  std::string key_file;
};

// A throw-away self-signed certificate for 127.0.0.1 and its key, kept with
// the fakes; the certificate doubles as the client's CA file.
TlsFiles loopback_tls_files();

class FakeHttpServer {
 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  FakeHttpServer();
  explicit FakeHttpServer(const TlsFiles& tls);
  // On a fixed port of 127.0.0.1 (for a program built with the address);
  // throws when the port is taken.
  FakeHttpServer(const TlsFiles& tls, int port);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (https with TLS), no trailing "/".
  std::string url() const;

  // Answers `method` `path` (without the query) by the handler, or always
  // with the same reply. A route without either answers 404.
  void on(const std::string& method, const std::string& path, Handler handler);
  void on(const std::string& method, const std::string& path, Reply reply);
  // Answers every request that no route matches (404 without it).
  void on_other(Handler handler);
  // A reply used once, before the handler, in the order queued.
  void queue(const std::string& method, const std::string& path, Reply reply);

  std::vector<RecordedRequest> requests() const;
  size_t request_count() const;
  // Distinct TCP connections that carried a request.
  size_t connection_count() const;
  // Streamed replies cut short because the client went away.
  size_t client_aborts() const;
  // TCP connections to this server that the client still holds open (read
  // from the kernel's table, so idle kept-alive ones and ones still waiting
  // for a server thread count too).
  size_t open_connections() const;
  // Bytes of huge bodies written so far.
  size_t huge_bytes_sent() const;

  // Bounded waits for what the client does.
  bool wait_for_requests(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  bool wait_for_client_aborts(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  bool wait_for_open_connections_at_most(size_t n,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  // Lets every stalled reply, now and later, go on.
  void release();

 private:
  void start();
  Reply reply_for(const RecordedRequest& request);
  // Waits until released or stopping; false when stopping.
  bool wait_released();

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int wanted_port_ = 0;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool released_ = false;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, Handler> handlers_;
  Handler other_;
  std::map<std::pair<std::string, std::string>, std::deque<Reply>> queued_;
  std::vector<RecordedRequest> requests_;
  std::set<int> client_ports_;
  size_t client_aborts_ = 0;
  size_t huge_bytes_sent_ = 0;
};

}  // namespace sv::fakes

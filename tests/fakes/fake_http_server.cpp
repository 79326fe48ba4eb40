/*
 * Answers HTTP requests on a background thread from replies that a test scripts through on(),
 * on_other() and queue(). One handler takes the requests in: it records each, wakes waiting tests,
 * asks reply_for() for a Reply and turns that into a huge, file, streamed or plain body. The
 * test's thread and the server's threads share the scripts, records, counters and flags under mu_.
 * cv_ is notified after a new request, a client abort, a release or the start of shutdown, which
 * are the events the waits look for.
 */
#include "fakes/fake_http_server.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <httplib.h>

#include "base/text.hpp"

namespace sv::fakes {

namespace {

// httplib adds these to the request's headers; the client never sent them.
bool is_pseudo_header(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// A target of "/a?b=1&c" gives the query "b=1&c", taken from the first "?" and left undecoded.
RecordedRequest record(const httplib::Request& req) {
  RecordedRequest rec;
  rec.method = req.method;
  rec.path = req.path;
  rec.target = req.target;
  if (size_t q = req.target.find('?'); q != std::string::npos) rec.query = req.target.substr(q + 1);
  for (const auto& [name, value] : req.headers) {
    if (!is_pseudo_header(name)) rec.headers.emplace_back(name, value);
  }
  rec.body = req.body;
  rec.client_port = req.remote_port;
  return rec;
}

}  // namespace

// A header sent with an empty value gives an empty string, while a missing one gives nullopt, so a
// test can tell them apart.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (text::ascii_iequals(n, name)) return v;
  }
  return std::nullopt;
}

Reply text_reply(int status, std::string body, std::string content_type) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = std::move(content_type);
  return r;
}

Reply redirect_reply(int status, std::string location) {
  Reply r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

// The gap is waited before the first event too: three events 50 ms apart take at least 150 ms.
Reply event_stream(std::vector<std::string> events, std::chrono::milliseconds gap) {
  Reply r;
  r.content_type = "text/event-stream";
  r.streamed = true;
  for (auto& e : events) r.pieces.push_back({std::move(e), gap});
  return r;
}

TlsFiles loopback_tls_files() {
  const std::string dir = SV_FAKES_TLS_DIR;
  return {dir + "/cert.pem", dir + "/key.pem"};
}

FakeHttpServer::FakeHttpServer() : server_(std::make_unique<httplib::Server>()) { start(); }

FakeHttpServer::FakeHttpServer(const TlsFiles& tls)
    : server_(std::make_unique<httplib::SSLServer>(tls.cert_file.c_str(), tls.key_file.c_str())), tls_(true) {
  // Loading the files fails without an exception from httplib, so the result has to be asked for
  // here, before start() uses the server.
  if (!server_->is_valid()) throw std::runtime_error("fake server: cannot load the TLS files");
  start();
}

// The order matters. stopping_ is set under the lock and announced first, so that handlers held in
// a stall or a piece delay return; otherwise the join would wait for them forever. The thread is
// joined last because it runs inside server_.
FakeHttpServer::~FakeHttpServer() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeHttpServer::url() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

FakeHttpServer::FakeHttpServer(const TlsFiles& tls, int port)
    : server_(std::make_unique<httplib::SSLServer>(tls.cert_file.c_str(), tls.key_file.c_str())),
      tls_(true),
      wanted_port_(port) {
  if (!server_->is_valid()) throw std::runtime_error("fake server: cannot load the TLS files");
  start();
}

void FakeHttpServer::start() {
  // A client that goes away mid-body must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  server_->set_tcp_nodelay(true);
  // Stopping waits for idle kept-alive connections up to this long.
  server_->set_keep_alive_timeout(1);

  // Runs on httplib's worker threads, several at once, so shared members are touched only under
  // mu_, and the lock is never held while waiting for a reply or writing to the client.
  auto handle = [this](const httplib::Request& req, httplib::Response& res) {
    RecordedRequest rec = record(req);
    {
      std::lock_guard lock(mu_);
      requests_.push_back(rec);
      client_ports_.insert(rec.client_port);
    }
    // Sent before the reply is made, so wait_for_requests() sees a request even when its answer
    // then stalls.
    cv_.notify_all();

    // httplib calls the content providers below after this handler has returned, so they share
    // ownership of the reply.
    auto reply = std::make_shared<Reply>(reply_for(rec));
    // False means the server is stopping; the 503 merely lets the handler end.
    if (reply->stall_before_head && !wait_released()) {
      res.status = 503;
      return;
    }
    res.status = reply->status;
    for (const auto& [name, value] : reply->headers) res.set_header(name, value);

    // The first kind of body that is set wins: huge, then file, then streamed, then the plain
    // body.
    if (reply->huge_body_bytes > 0) {
      static const std::string block(64 * 1024, 'x');
      // Writes up to `until` bytes of the body in blocks; false once the
      // client has gone.
      auto send = [this, reply](size_t& sent, size_t until, httplib::DataSink& sink) {
        while (sent < until) {
          size_t n = std::min(until - sent, block.size());
          if (!sink.write(block.data(), n)) {
            std::lock_guard lock(mu_);
            ++client_aborts_;
            cv_.notify_all();
            return false;
          }
          sent += n;
          // Taken only after the write, so a slow client does not block the test's own calls.
          std::lock_guard lock(mu_);
          huge_bytes_sent_ += n;
        }
        return true;
      };
      // The progress lives on the heap because httplib calls the provider repeatedly and each call
      // must go on where the last one ended.
      auto sent = std::make_shared<size_t>(0);
      const size_t total = reply->huge_body_bytes;
      if (reply->huge_chunked) {
        res.set_chunked_content_provider(reply->content_type,
                                         [send, sent, total](size_t, httplib::DataSink& sink) {
                                           // Sends one block a call: a body of 150000 bytes goes
                                           // out as 65536, 65536 and 18928, and the last call also
                                           // ends the chunked body.
                                           if (!send(*sent, std::min(total, *sent + block.size()), sink))
                                             return false;
                                           if (*sent == total) sink.done();
                                           return true;
                                         });
      } else {
        const size_t announced = reply->huge_announced_bytes ? reply->huge_announced_bytes : total;
        // A provider that is asked for the announced length may write more:
        // the whole body goes out in its first call.
        res.set_content_provider(announced, reply->content_type,
                                 [send, sent, total, announced](size_t, size_t, httplib::DataSink& sink) {
                                   // With an honest length, each call sends one block. Otherwise,
                                   // 10 announced and 30 to send writes all 30 and returns true,
                                   // while 30 announced and 10 to send writes 10 and returns
                                   // false.
                                   if (announced == total)
                                     return send(*sent, std::min(total, *sent + block.size()), sink);
                                   // A body shorter than announced ends with the connection.
                                   return send(*sent, total, sink) && total > announced;
                                 });
      }
    } else if (!reply->body_file.empty()) {
      // Opened at its end so that tellg() gives the length to announce.
      auto in = std::make_shared<std::ifstream>(reply->body_file, std::ios::binary | std::ios::ate);
      const auto size = static_cast<size_t>(in->tellg());
      res.set_content_provider(size, reply->content_type,
                               [in](size_t offset, size_t length, httplib::DataSink& sink) {
                                 // May send less than asked for; httplib calls again with the
                                 // offset moved on until the whole length is sent.
                                 std::string piece(std::min<size_t>(length, 64 * 1024), '\0');
                                 in->seekg(static_cast<std::streamoff>(offset));
                                 if (!in->read(piece.data(), static_cast<std::streamsize>(piece.size())))
                                   return false;
                                 return sink.write(piece.data(), piece.size());
                               });
    } else if (reply->streamed) {
      res.set_chunked_content_provider(reply->content_type, [this, reply](size_t, httplib::DataSink& sink) {
        for (size_t i = 0; i < reply->pieces.size(); ++i) {
          const Piece& piece = reply->pieces[i];
          if (piece.delay.count() > 0) {
            std::unique_lock lock(mu_);
            // wait_for returns the predicate's value, so true means the server is stopping and
            // false that the delay has passed.
            if (cv_.wait_for(lock, piece.delay, [this] { return stopping_; })) return false;
          }
          // Made after the delay, so a send time put into the piece is current.
          const std::string bytes = reply->make_piece ? reply->make_piece(i) : piece.bytes;
          if (!sink.write(bytes.data(), bytes.size())) {
            std::lock_guard lock(mu_);
            ++client_aborts_;
            cv_.notify_all();
            return false;
          }
        }
        // Drop leaves out sink.done(), so the client never gets the final chunk and sees a body
        // cut short. A released Stall ends like Finish.
        switch (reply->then) {
          case Reply::Then::Drop:
            return false;
          case Reply::Then::Stall:
            if (!wait_released()) return false;
            break;
          case Reply::Then::Finish:
            break;
        }
        sink.done();
        return true;
      });
    } else {
      res.set_content(reply->body, reply->content_type);
    }
  };
  // The patterns leave the matching of method and path to reply_for(), so routes can be added
  // while the server runs.
  server_->Get(".*", handle);
  server_->Post(".*", handle);

  if (wanted_port_ > 0)
    port_ = server_->bind_to_port("127.0.0.1", wanted_port_) ? wanted_port_ : -1;
  else
    port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake server: cannot bind 127.0.0.1");
  // The port is bound before the thread starts, so port_ is already known and the thread only
  // accepts connections.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only works once the accept loop runs.
  for (int i = 0; i < 5000 && !server_->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FakeHttpServer::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mu_);
  handlers_[{method, path}] = std::move(handler);
}

void FakeHttpServer::on(const std::string& method, const std::string& path, Reply reply) {
  // Each request gets its own copy, so the reply can be used any number of times.
  on(method, path, [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void FakeHttpServer::on_other(Handler handler) {
  std::lock_guard lock(mu_);
  other_ = std::move(handler);
}

void FakeHttpServer::queue(const std::string& method, const std::string& path, Reply reply) {
  std::lock_guard lock(mu_);
  queued_[{method, path}].push_back(std::move(reply));
}

// Two queued 500 replies on a route whose handler gives 200 answer 500, 500, 200. The handler is
// copied under the lock but called without it, so it may itself call on(), queue() or requests()
// without a deadlock.
Reply FakeHttpServer::reply_for(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mu_);
    auto key = std::make_pair(request.method, request.path);
    if (auto q = queued_.find(key); q != queued_.end() && !q->second.empty()) {
      Reply r = std::move(q->second.front());
      q->second.pop_front();
      return r;
    }
    if (auto h = handlers_.find(key); h != handlers_.end()) {
      handler = h->second;
    } else {
      handler = other_;
    }
  }
  if (handler) return handler(request);
  return text_reply(404, "", "text/plain");
}

// Stopping wins when both flags are set, so a released stall still gives up during shutdown.
bool FakeHttpServer::wait_released() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return released_ || stopping_; });
  return !stopping_;
}

void FakeHttpServer::release() {
  {
    std::lock_guard lock(mu_);
    released_ = true;
  }
  cv_.notify_all();
}

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

size_t FakeHttpServer::request_count() const {
  std::lock_guard lock(mu_);
  return requests_.size();
}

size_t FakeHttpServer::connection_count() const {
  std::lock_guard lock(mu_);
  return client_ports_.size();
}

size_t FakeHttpServer::huge_bytes_sent() const {
  std::lock_guard lock(mu_);
  return huge_bytes_sent_;
}

size_t FakeHttpServer::client_aborts() const {
  std::lock_guard lock(mu_);
  return client_aborts_;
}

// The kernel prints the address as a little-endian word and the port in hex, so port 8080 is
// looked up as "0100007F:1F90". The client's own row has that address in the remote column and is
// not counted.
static size_t count_established(int port) {
  // Server-side rows of /proc/net/tcp: local address 127.0.0.1:port, state
  // 01 (established). A socket the client has closed turns to CLOSE_WAIT.
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", static_cast<unsigned>(port));
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  size_t n = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local_address, remote_address, state;
    fields >> slot >> local_address >> remote_address >> state;
    if (local_address == local && state == "01") ++n;
  }
  return n;
}

size_t FakeHttpServer::open_connections() const { return count_established(port_); }

// Polls, because nothing notifies cv_ when the kernel's table changes. The count is checked before
// the clock, so a zero timeout still looks once.
bool FakeHttpServer::wait_for_open_connections_at_most(size_t n, std::chrono::milliseconds timeout) const {
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (open_connections() <= n) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Counts from the server's start, not from this call: after two requests, waiting for one more
// means passing 3.
bool FakeHttpServer::wait_for_requests(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

// An abort is counted when a write fails, so a client that leaves during a delay is noticed only
// at a later piece.
bool FakeHttpServer::wait_for_client_aborts(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return client_aborts_ >= n; });
}

}  // namespace sv::fakes

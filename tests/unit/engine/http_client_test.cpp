/*
 * Drives HttpClient against a fake server on loopback and compares what the client reports with
 * what the server recorded. send gives a response once the head has arrived, and the body then
 * comes through next_chunk until an empty optional, or in one go through read_body. Failures come
 * back as an HttpError whose kind the tests check. Replies that stall, drop or trickle set up
 * timeouts, cancellation and back pressure. The TLS tests add a certificate and a small CONNECT
 * proxy.
 */
#include "engine/http_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/this_coro.hpp>

#include "base/runtime.hpp"
#include "fakes/fake_http_server.hpp"
#include "fakes/run_blocking.hpp"

namespace sv::engine {
namespace {

using namespace std::chrono_literals;
using namespace asio::experimental::awaitable_operators;
using fakes::FakeHttpServer;
using fakes::Reply;
using fakes::run_blocking;

using SendResult = Result<HttpResponse, HttpError>;
using ChunkResult = Result<std::optional<std::string>, HttpError>;
using BodyResult = Result<std::string, HttpError>;

// connect_timeout is overwritten even if the caller set it; the other options pass through.
std::shared_ptr<HttpClient> make_client(HttpClientOptions options = {}) {
  options.connect_timeout = 2s;
  auto client = HttpClient::create(std::move(options));
  EXPECT_TRUE(client.ok());
  return *client;
}

HttpRequest get(std::string url) {
  HttpRequest r;
  r.url = std::move(url);
  return r;
}

// Failures of send and of reading the body leave through the same result type. The client is held
// by reference, so it must outlive the coroutine.
asio::awaitable<BodyResult> send_and_read(HttpClient& client, HttpRequest request) {
  auto resp = co_await client.send(std::move(request));
  if (!resp) co_return err(resp.error());
  co_return co_await resp->read_body();
}

BodyResult fetch(asio::io_context& io, HttpClient& client, HttpRequest request) {
  return run_blocking(io, send_and_read(client, std::move(request)));
}

// Sends the pieces with the given gap, then does what then says: finish, stall or drop the
// connection.
Reply stream_then(std::vector<std::string> pieces, Reply::Then then,
                  std::chrono::milliseconds gap = std::chrono::milliseconds(0)) {
  Reply r = fakes::event_stream(std::move(pieces), gap);
  r.then = then;
  return r;
}

// Built anew for each test, so the server's request and connection counts start from zero.
class HttpClientTest : public ::testing::Test {
 protected:
  asio::io_context io;
  FakeHttpServer server;
};

TEST_F(HttpClientTest, PostSendsWhatWasAskedAndBodyArrivesBeforeTheStreamEnds) {
  server.on("POST", "/v1/chat", stream_then({"first"}, Reply::Then::Stall));
  auto client = make_client();
  std::vector<std::string> chunks;
  uint16_t status = 0;
  std::string content_type;
  // The lambda is called on the spot and its coroutine uses the captures. The closure lives until
  // the end of this full expression, which run_blocking does not outlast.
  run_blocking(io, [&]() -> asio::awaitable<int> {
    HttpRequest req;
    req.method = HttpMethod::Post;
    req.url = server.url() + "/v1/chat?alt=sse";
    req.headers = {{"Authorization", "Bearer k-1"}, {"Content-Type", "application/json"}};
    req.body = R"({"a":1})";
    auto resp = co_await client->send(std::move(req));
    EXPECT_TRUE(resp.ok());
    status = resp->status();
    // Asked for in capitals, because header names match in any letter case.
    content_type = std::string(resp->header("CONTENT-TYPE").value_or(""));
    // The server holds the rest back: this piece can only come incrementally.
    auto first = co_await resp->next_chunk();
    // Two layers to unwrap: the result may be an error, and a good result holding an empty
    // optional means the end of the body.
    chunks.push_back(first.ok() && *first ? **first : "<none>");
    server.release();
    // Only after release can the server finish the stream, so this call sees the end and no
    // further data.
    auto end = co_await resp->next_chunk();
    EXPECT_TRUE(end.ok() && !*end);
    co_return 0;
  }());
  EXPECT_EQ(status, 200);
  EXPECT_EQ(content_type, "text/event-stream");
  EXPECT_EQ(chunks, std::vector<std::string>{"first"});

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const auto& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/v1/chat");
  EXPECT_EQ(r.query, "alt=sse");
  EXPECT_EQ(r.body, R"({"a":1})");
  EXPECT_EQ(r.header("authorization"), "Bearer k-1");
  EXPECT_EQ(r.header("content-type"), "application/json");
  // The caller asked for neither of these headers, so the client must not add them itself.
  EXPECT_FALSE(r.header("expect"));
  EXPECT_FALSE(r.header("user-agent"));
}

TEST_F(HttpClientTest, PostWithoutBodySendsNoContentType) {
  server.on("POST", "/v1/devices", fakes::text_reply(200, "{}"));
  auto client = make_client();
  HttpRequest req;
  req.method = HttpMethod::Post;
  req.url = server.url() + "/v1/devices";
  auto body = fetch(io, *client, req);
  ASSERT_TRUE(body.ok()) << body.error().message;
  EXPECT_EQ(*body, "{}");
  auto r = server.requests().at(0);
  EXPECT_FALSE(r.header("content-type"));
  // A missing length and a length of 0 both mean no body, so either one passes.
  EXPECT_EQ(r.header("content-length").value_or("0"), "0");
  EXPECT_EQ(r.body, "");
}

TEST_F(HttpClientTest, RedirectIsReturnedAsAStatusNotFollowed) {
  server.on("GET", "/a", fakes::redirect_reply(302, server.url() + "/b"));
  // Registered so that a client which followed the redirect would get a 200 and leave a second
  // request behind.
  server.on("GET", "/b", fakes::text_reply(200, "followed"));
  auto client = make_client();
  auto result = run_blocking(io, [&]() -> asio::awaitable<SendResult> {
    co_return co_await client->send(get(server.url() + "/a"));
  }());
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->status(), 302);
  EXPECT_EQ(result->header("location"), server.url() + "/b");
  EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(HttpClientTest, RefusedRequestsSendNothing) {
  struct Case {
    const char* name;
    std::string url;
    HttpHeader header;
  };
  // A good address for the header cases, so only the header can be at fault. The address cases
  // pair a bad address with a harmless header.
  const std::string ok_url = server.url() + "/x";
  const std::vector<Case> cases = {
      {"CR LF in a value", ok_url, {"x-api-key", "k\r\nX-Injected: 1"}},
      {"LF in a value", ok_url, {"Authorization", "Bearer k\n"}},
      {"byte above ASCII in a value", ok_url, {"x-api-key", "k\xC3\xA9"}},
      {"colon in a name", ok_url, {"x:y", "1"}},
      {"empty name", ok_url, {"", "1"}},
      {"file scheme", "file:///etc/passwd", {"a", "1"}},
      {"ftp scheme", "ftp://127.0.0.1/x", {"a", "1"}},
      {"no scheme", "127.0.0.1/x", {"a", "1"}},
      {"space in the address", ok_url + " /chat", {"a", "1"}},
      {"empty address", "", {"a", "1"}},
  };
  auto client = make_client();
  for (const auto& c : cases) {
    HttpRequest req = get(c.url);
    req.headers.push_back(c.header);
    auto result =
        run_blocking(io, [&]() -> asio::awaitable<SendResult> { co_return co_await client->send(req); }());
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().kind, HttpErrorKind::Refused) << c.name;
    EXPECT_EQ(result.error().message.find(c.header.value.empty() ? "\x01" : c.header.value),
              std::string::npos)
        << c.name << ": the value must not show in the error";
  }
  // The count covers all the cases, so a refusal has to come before any request goes out.
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(HttpClientTest, ClosedPortFailsAsConnectWithoutTheUrl) {
  std::string url;
  {
    // Started only to learn a port. Leaving the block closes it again, so the address is well
    // formed but nobody listens there.
    FakeHttpServer gone;
    url = gone.url() + "/v1/chat/completions";
  }
  auto client = make_client();
  auto result =
      run_blocking(io, [&]() -> asio::awaitable<SendResult> { co_return co_await client->send(get(url)); }());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, HttpErrorKind::Connect);
  EXPECT_EQ(result.error().message.find(url), std::string::npos) << result.error().message;
}

TEST_F(HttpClientTest, StallsEndAtTheWholeRequestTimeout) {
  Reply before_head;
  before_head.stall_before_head = true;
  server.on("GET", "/head", before_head);
  server.on("GET", "/body", stream_then({"data: a\n\n"}, Reply::Then::Stall));

  // The first address stalls before the head, so send itself times out. The second one sends a
  // head and one piece, so the same 300 ms must also cover the reading of the body.
  auto client = make_client({.request_timeout = 300ms});
  auto head = run_blocking(io, [&]() -> asio::awaitable<SendResult> {
    co_return co_await client->send(get(server.url() + "/head"));
  }());
  ASSERT_FALSE(head.ok());
  EXPECT_EQ(head.error().kind, HttpErrorKind::Timeout);

  auto body = fetch(io, *client, get(server.url() + "/body"));
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.error().kind, HttpErrorKind::Timeout);

  // A request's own limit serves a client that has none.
  auto unlimited = make_client();
  auto own = run_blocking(io, [&]() -> asio::awaitable<SendResult> {
    HttpRequest req = get(server.url() + "/head");
    req.timeout = 300ms;
    co_return co_await unlimited->send(std::move(req));
  }());
  ASSERT_FALSE(own.ok());
  EXPECT_EQ(own.error().kind, HttpErrorKind::Timeout);
}

TEST_F(HttpClientTest, CancellingTheReaderClosesTheConnectionAtOnce) {
  // 500 pieces at 10 ms apart take about five seconds, far longer than the reader below waits.
  std::vector<std::string> pieces(500, "data: x\n\n");
  server.on("GET", "/long", stream_then(pieces, Reply::Then::Finish, 10ms));
  auto client = make_client();
  auto outcome = run_blocking(io, [&]() -> asio::awaitable<std::string> {
    auto resp = co_await client->send(get(server.url() + "/long"));
    if (!resp) co_return "send failed";
    auto first = co_await resp->next_chunk();
    if (!first || !*first) co_return "no first chunk";
    // The || operator cancels the loser: here the read, at the next timer tick.
    auto read_rest = [&]() -> asio::awaitable<BodyResult> { co_return co_await resp->read_body(); };
    auto raced = co_await (read_rest() || Runtime::sleep(30ms));
    // Index 1 is the timer and 0 the read. The operator returns once the loser has ended too, so
    // resp is no longer in use by the read.
    if (raced.index() != 1) co_return "the read finished first";
    // The cancelled response stays cancelled: a further read gives an error, not the next piece.
    auto after = co_await resp->next_chunk();
    co_return after.ok()
        ? "read after cancel"
        : (after.error().kind == HttpErrorKind::Cancelled ? "cancelled" : after.error().message);
  }());
  EXPECT_EQ(outcome, "cancelled");
  // The server would stream for five more seconds; its next write fails instead.
  EXPECT_TRUE(server.wait_for_client_aborts(1, 2s));
}

TEST_F(HttpClientTest, CancellingTheWaitForTheHeadEndsTheRequest) {
  Reply stall;
  stall.stall_before_head = true;
  server.on("GET", "/stall", stall);
  server.on("GET", "/ok", fakes::text_reply(200, "fine"));
  auto client = make_client();
  auto outcome = run_blocking(io, [&]() -> asio::awaitable<std::string> {
    // Here the cancellation hits send itself, before there is a response to drop.
    auto raced = co_await (client->send(get(server.url() + "/stall")) || Runtime::sleep(50ms));
    if (raced.index() != 1) co_return "send finished first";
    // The same client is used again, to show that a cancelled request does not spoil it for the
    // next one.
    auto body = co_await send_and_read(*client, get(server.url() + "/ok"));
    co_return body.ok() ? *body : body.error().message;
  }());
  EXPECT_EQ(outcome, "fine");
}

TEST_F(HttpClientTest, DroppingTheResponseAbandonsTheTransfer) {
  std::vector<std::string> pieces(500, "data: x\n\n");
  server.on("GET", "/long", stream_then(pieces, Reply::Then::Finish, 10ms));
  auto client = make_client();
  run_blocking(io, [&]() -> asio::awaitable<int> {
    // resp is destroyed when the coroutine ends, with the body unread and without any cancel call.
    auto resp = co_await client->send(get(server.url() + "/long"));
    EXPECT_TRUE(resp.ok());
    co_return 0;
  }());
  // The client is still alive here, so the abort comes from dropping the response. Two seconds is
  // less than the stream would take by itself.
  EXPECT_TRUE(server.wait_for_client_aborts(1, 2s));
}

TEST_F(HttpClientTest, DroppedConnectionMidBodyIsATransportError) {
  // The connection closes after one piece without a proper end, so read_body must report an error
  // and not pass off the partial text as complete.
  server.on("GET", "/drop", stream_then({"data: a\n\n"}, Reply::Then::Drop));
  auto client = make_client();
  auto body = fetch(io, *client, get(server.url() + "/drop"));
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.error().kind, HttpErrorKind::Transport);
}

TEST_F(HttpClientTest, BodyCapAndBackPressure) {
  Reply huge;
  // 4 MiB against the 1 MiB cap set below.
  huge.huge_body_bytes = 4u << 20;
  server.on("GET", "/huge", huge);
  std::vector<std::string> pieces;
  std::string whole;
  for (int i = 0; i < 2000; ++i) {
    pieces.push_back("piece " + std::to_string(i) + ";");
    // Collects the expected body, 20,890 bytes in all: well under the cap but hundreds of times
    // the 64-byte buffer. The numbered pieces make a lost, repeated or swapped one show up.
    whole += pieces.back();
  }
  server.on("GET", "/pieces", stream_then(pieces, Reply::Then::Finish));

  // A tiny buffer makes the transfer pause and resume many times.
  auto client = make_client({.max_body_bytes = 1u << 20, .stream_buffer_bytes = 64});
  auto capped = fetch(io, *client, get(server.url() + "/huge"));
  ASSERT_FALSE(capped.ok());
  EXPECT_EQ(capped.error().kind, HttpErrorKind::TooLarge);
  auto paced = fetch(io, *client, get(server.url() + "/pieces"));
  ASSERT_TRUE(paced.ok()) << paced.error().message;
  EXPECT_EQ(*paced, whole);
}

TEST_F(HttpClientTest, ConnectionsArePooled) {
  server.on("GET", "/ok", fakes::text_reply(200, "fine"));
  auto client = make_client();
  // Each body is read to its end before the next request starts, which lets one connection serve
  // all three.
  for (int i = 0; i < 3; ++i) {
    auto body = fetch(io, *client, get(server.url() + "/ok"));
    ASSERT_TRUE(body.ok());
  }
  EXPECT_EQ(server.connection_count(), 1u);
}

TEST_F(HttpClientTest, ConcurrentStreamsOnManyThreadsKeepTheirOwnBytes) {
  server.on("GET", "/echo", [](const fakes::RecordedRequest& r) {
    std::vector<std::string> pieces;
    // The query is the stream's number, so stream 3 gets 3:0;3:1; and so on, and bytes that stray
    // into another stream can be told apart.
    for (int i = 0; i < 50; ++i) pieces.push_back(r.query + ":" + std::to_string(i) + ";");
    return fakes::event_stream(pieces, std::chrono::milliseconds(1));
  });
  auto client = make_client({.stream_buffer_bytes = 32});
  constexpr int kStreams = 12;
  // Sized before any coroutine starts. Each one writes only its own element, so the threads need
  // no lock.
  std::vector<std::string> got(kStreams);
  for (int s = 0; s < kStreams; ++s) {
    // s is captured by value because the loop has moved on by the time the coroutines run.
    asio::co_spawn(
        io,
        [&, s]() -> asio::awaitable<void> {
          auto body = co_await send_and_read(*client, get(server.url() + "/echo?" + std::to_string(s)));
          if (body) got[s] = *body;
        },
        asio::detached);
  }
  // Started after the coroutines are queued, since run returns at once when there is no work. Any
  // of the four threads may resume a coroutine.
  std::vector<std::thread> pool;
  for (int i = 0; i < 4; ++i) pool.emplace_back([&] { io.run(); });
  // The results may be read only after every thread has finished.
  for (auto& t : pool) t.join();
  for (int s = 0; s < kStreams; ++s) {
    std::string want;
    for (int i = 0; i < 50; ++i) want += std::to_string(s) + ":" + std::to_string(i) + ";";
    EXPECT_EQ(got[s], want) << "stream " << s;
  }
}

TEST_F(HttpClientTest, ShuttingTheClientDownEndsARequestInFlight) {
  Reply stall;
  stall.stall_before_head = true;
  server.on("GET", "/stall", stall);
  auto client = make_client();
  auto result = run_blocking(io, [&]() -> asio::awaitable<SendResult> {
    auto ex = co_await asio::this_coro::executor;
    asio::co_spawn(
        ex,
        [&]() -> asio::awaitable<void> {
          co_await Runtime::sleep(50ms);
          // Gives up the test's own pointer to the client while send is still waiting for the
          // head. The waiting call must then end as cancelled, since the server would hold it
          // back.
          client.reset();
        },
        asio::detached);
    co_return co_await client->send(get(server.url() + "/stall"));
  }());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, HttpErrorKind::Cancelled);
}

TEST(HttpClientTls, VerifiesTheServerCertificate) {
  const fakes::TlsFiles tls = fakes::loopback_tls_files();
  FakeHttpServer server(tls);
  server.on("GET", "/ok", fakes::text_reply(200, "fine"));
  asio::io_context io;
  // Builds a new client for each CA file, so no connection or setting carries over from one try to
  // the next.
  auto send_with = [&](std::string ca_file) {
    auto client = make_client({.ca_file = std::move(ca_file)});
    return run_blocking(io, [&]() -> asio::awaitable<Result<uint16_t, HttpError>> {
      auto resp = co_await client->send(get(server.url() + "/ok"));
      if (!resp) co_return err(resp.error());
      co_return resp->status();
    }());
  };
  // Server and request are the same in both tries and only the CA file differs, so the change from
  // a transport error to 200 comes from checking the certificate.
  auto unknown_issuer = send_with("");
  ASSERT_FALSE(unknown_issuer.ok());
  EXPECT_EQ(unknown_issuer.error().kind, HttpErrorKind::Transport);
  auto trusted = send_with(tls.cert_file);
  ASSERT_TRUE(trusted.ok()) << trusted.error().message;
  EXPECT_EQ(*trusted, 200);
}

// A proxy on loopback that tunnels one CONNECT, as HTTPS goes through a
// proxy named by https_proxy.
class ConnectProxy {
 public:
  ConnectProxy() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so bind picks a free one and getsockname reads it back for url().
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listen_fd_, 1) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      // On failure no thread is started and the port remains 0; the destructor copes with a thread
      // that was not started.
      ADD_FAILURE() << "proxy: cannot listen";
      return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve_one(); });
  }
  ~ConnectProxy() {
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    // If no client came, the thread is still waiting in accept, and the shutdown above wakes it on
    // Linux. The join is required: destroying a thread that is still joinable ends the program.
    if (thread_.joinable()) thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  // write may take only part of the data, so the loop goes on from where it stopped. False means
  // that the receiving side failed.
  static bool send_all(int fd, const char* data, size_t size) {
    while (size > 0) {
      ssize_t n = ::write(fd, data, size);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }

  // Handles a single connection and then returns. Both directions run on this one thread.
  void serve_one() {
    int client = ::accept(listen_fd_, nullptr, nullptr);
    if (client < 0) return;
    std::string head;
    char buf[4096];
    // The request head may arrive in several reads, so bytes are collected until the blank line.
    // If the client closes early, the checks below work on what has come so far.
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::read(client, buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    // "CONNECT 127.0.0.1:<port> HTTP/1.1"
    const size_t colon = head.find(':');
    int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port =
        htons(static_cast<uint16_t>(colon == std::string::npos ? 0 : std::atoi(&head[colon + 1])));
    // The tunnel's own status, which the client must not report as the server's answer.
    const std::string established = "HTTP/1.1 200 Connection established\r\nProxy-Agent: test\r\n\r\n";
    // The order matters: the server is connected before the client is told that the tunnel stands,
    // so bytes the client sends next have somewhere to go.
    if (head.starts_with("CONNECT ") &&
        ::connect(upstream, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        send_all(client, established.data(), established.size())) {
      pollfd fds[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
      // Ends when either side closes, a write fails, or nothing moves for five seconds.
      for (bool open = true; open && ::poll(fds, 2, 5000) > 0;) {
        for (int i = 0; i < 2 && open; ++i) {
          // Any event counts, including a hang-up: the read below then returns 0 or an error and
          // closes the tunnel.
          if (!fds[i].revents) continue;
          ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
          // With two entries, 1 - i is the other end, so what one side sends is passed to the
          // other unchanged.
          open = n > 0 && send_all(fds[1 - i].fd, buf, static_cast<size_t>(n));
        }
      }
    }
    ::close(upstream);
    ::close(client);
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // Copied into a string at once, because the pointer from getenv may no longer hold once the
    // variable is changed.
    if (const char* old = std::getenv(name)) old_ = old;
    // A null value means the variable is to be absent during the test, which differs from setting
    // it to an empty text.
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // The pointer is kept, not copied, so the name must outlive the object; string literals do.
  const char* name_;
  // Empty if the variable did not exist, in which case the destructor removes it again.
  std::optional<std::string> old_;
};

TEST(HttpClientTls, ThroughAProxyTheStatusIsTheServersNotTheTunnels) {
  const fakes::TlsFiles tls = fakes::loopback_tls_files();
  FakeHttpServer server(tls);
  server.on("GET", "/denied", fakes::text_reply(401, R"({"error":"no"})"));
  // Declared before the variables that name it, so they are restored before the proxy goes away.
  ConnectProxy proxy;
  const std::string proxy_url = proxy.url();
  ScopedEnv https_proxy("https_proxy", proxy_url.c_str());
  // Both spellings are cleared, because an entry covering loopback would send the request around
  // the proxy and the test would prove nothing.
  ScopedEnv no_proxy("no_proxy", nullptr);
  ScopedEnv no_proxy_upper("NO_PROXY", nullptr);

  asio::io_context io;
  // Created after the variables are set, so they are in place for both the creation and the
  // request.
  auto client = make_client({.ca_file = tls.cert_file});
  auto got = run_blocking(io, [&]() -> asio::awaitable<Result<std::pair<uint16_t, std::string>, HttpError>> {
    auto resp = co_await client->send(get(server.url() + "/denied"));
    if (!resp) co_return err(resp.error());
    auto body = co_await resp->read_body();
    if (!body) co_return err(body.error());
    co_return std::make_pair(resp->status(), std::move(*body));
  }());
  ASSERT_TRUE(got.ok()) << got.error().message;
  // The tunnel answered 200 first, so a 401 here shows that the status was taken from the server's
  // reply inside it.
  EXPECT_EQ(got->first, 401);
  EXPECT_EQ(got->second, R"({"error":"no"})");
  // The server sees the one request; the CONNECT line ends at the proxy.
  EXPECT_EQ(server.request_count(), 1u);
}

}  // namespace
}  // namespace sv::engine

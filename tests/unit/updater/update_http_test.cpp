// The updater's HTTPS client against the fake update server: redirects,
// https only, statuses, caps and time-outs (shortened).

#include "updater/update_http.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "fakes/fake_update_server.hpp"

namespace sv::updater {

namespace {

using namespace std::chrono_literals;
using fakes::FakeHttpServer;
using fakes::FakeUpdateServer;
using fakes::redirect_reply;
using fakes::Reply;
using fakes::text_reply;

std::shared_ptr<UpdateTransport> transport(std::chrono::milliseconds low_speed = 60s) {
  UpdateHttpOptions options;
  options.connect_timeout = 2s;
  options.low_speed_time = low_speed;
  options.ca_file = fakes::loopback_tls_files().cert_file;
  return make_https_transport(options);
}

TEST(UpdateHttp, FollowsHttpsRedirectsUpToFive) {
  FakeUpdateServer server;
  auto& http = server.http();
  http.on("GET", "/p", text_reply(200, "package"));
  for (int i = 1; i <= 6; ++i)
    http.on("GET", "/r" + std::to_string(i),
            redirect_reply(i % 2 ? 302 : 301, http.url() + "/r" + std::to_string(i + 1)));
  http.on("GET", "/r7", redirect_reply(307, http.url() + "/p"));

  auto t = transport();
  auto five = t->get(http.url() + "/r3", 1024, 5s);  // r3 -> r4 ... r7 -> p: five redirects
  ASSERT_TRUE(five.ok()) << five.error();
  EXPECT_EQ(*five, "package");
  auto six = t->get(http.url() + "/r2", 1024, 5s);
  EXPECT_FALSE(six.ok()) << "six redirects";
}

TEST(UpdateHttp, EveryAddressMustBeHttps) {
  FakeUpdateServer server;
  FakeHttpServer plain;
  plain.on("GET", "/p", text_reply(200, "package"));
  server.http().on("GET", "/to-http", redirect_reply(302, plain.url() + "/p"));

  auto t = transport();
  EXPECT_FALSE(t->get(plain.url() + "/p", 1024, 5s).ok());
  EXPECT_FALSE(t->get(server.http().url() + "/to-http", 1024, 5s).ok());
  EXPECT_EQ(plain.request_count(), 0u) << "nothing went out over plain http";
}

TEST(UpdateHttp, CertificatesAreVerified) {
  FakeUpdateServer server;
  server.http().on("GET", "/p", text_reply(200, "package"));
  UpdateHttpOptions options;
  options.connect_timeout = 2s;  // no CA file: the self-signed certificate is not trusted
  EXPECT_FALSE(make_https_transport(options)->get(server.http().url() + "/p", 1024, 5s).ok());
}

TEST(UpdateHttp, StatusesCapsAndStalls) {
  FakeUpdateServer server;
  auto& http = server.http();
  http.on("GET", "/missing", text_reply(404, "no"));
  http.on("GET", "/exact", text_reply(200, std::string(1024, 'a')));
  Reply huge;
  huge.huge_body_bytes = size_t{4} << 20;
  http.on("GET", "/huge", huge);
  Reply stall;
  stall.streamed = true;
  stall.pieces = {{"start", 0ms}};
  stall.then = Reply::Then::Stall;
  http.on("GET", "/stall", stall);
  Reply silent;
  silent.stall_before_head = true;
  http.on("GET", "/silent", silent);

  auto t = transport(1s);
  EXPECT_EQ(t->get(http.url() + "/missing", 1024, 5s).error(), "the server answered HTTP 404");
  EXPECT_TRUE(t->get(http.url() + "/exact", 1024, 5s).ok()) << "a body of exactly the cap";
  EXPECT_EQ(t->get(http.url() + "/exact", 1023, 5s).error(), "the answer is larger than 1023 bytes");
  EXPECT_EQ(t->get(http.url() + "/huge", size_t{1} << 20, 0ms).error(), "the answer is larger than 1 MiB");
  // A body that stops moving ends with the low-speed limit, without a
  // whole-request limit; one that never starts with the whole-request limit.
  EXPECT_FALSE(t->get(http.url() + "/stall", 1 << 20, 0ms).ok());
  EXPECT_FALSE(t->get(http.url() + "/silent", 1 << 20, 300ms).ok());
  http.release();
}

// A body goes to the sink piece by piece as it arrives, never collected: a
// piece is there while the rest has not been sent.
TEST(UpdateHttp, BodiesReachTheSinkAsTheyArrive) {
  FakeUpdateServer server;
  Reply slow;
  slow.content_type = "application/octet-stream";  // sent as it is, not compressed
  slow.streamed = true;
  slow.pieces = {{"first piece", 0ms}};
  slow.then = Reply::Then::Stall;
  server.http().on("GET", "/p", slow);
  std::atomic<size_t> received{0};
  Status fetched = ok();
  std::thread download([&] {
    fetched = transport()->fetch(server.http().url() + "/p", 1024, 0ms, [&](std::string_view piece) {
      received += piece.size();
      return ok();
    });
  });
  for (int i = 0; i < 500 && received == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(received, 11u) << "the first piece, before the body ended";
  server.http().release();
  download.join();
  EXPECT_TRUE(fetched.ok()) << fetched.error();
}

// What reaches the sink of huge bodies: nothing of one whose announced
// length is past the cap, at most the cap of one without a length (the
// transfer ends there), at most the announced length of one that sends
// more, and nothing of an error's body. A sink's error ends the transfer.
TEST(UpdateHttp, TheCapStopsABodyAsItStreams) {
  constexpr size_t kCap = size_t{1} << 20;
  constexpr size_t kGiB = size_t{1} << 30;
  struct Case {
    const char* name;
    Reply reply;
    std::string error;  // empty: fetched
    size_t max_received;
  };
  auto huge = [](size_t bytes, bool chunked, size_t announced = 0, int status = 200) {
    Reply r;
    r.content_type = "application/octet-stream";
    r.status = status;
    r.huge_body_bytes = bytes;
    r.huge_chunked = chunked;
    r.huge_announced_bytes = announced;
    return r;
  };
  const std::vector<Case> cases = {
      {"1 GiB with its length", huge(kGiB, false), "the answer is larger than 1 MiB", 0},
      {"1 GiB chunked", huge(kGiB, true), "the answer is larger than 1 MiB", kCap},
      {"1 GiB announced as 512 KiB", huge(kGiB, false, kCap / 2), "", kCap / 2},
      {"1 GiB announced as 2 MiB", huge(kGiB, false, 2 * kCap), "the answer is larger than 1 MiB", 0},
      {"an error's body", huge(64 << 10, true, 0, 500), "the server answered HTTP 500", 0},
  };
  for (const auto& test : cases) {
    FakeUpdateServer server;
    server.http().on("GET", "/p", test.reply);
    size_t received = 0;
    auto fetched = transport()->fetch(server.http().url() + "/p", kCap, 0ms, [&](std::string_view piece) {
      received += piece.size();
      return ok();
    });
    EXPECT_EQ(fetched.ok() ? "" : fetched.error(), test.error) << test.name;
    if (test.max_received == 0)
      EXPECT_EQ(received, 0u) << test.name;
    else
      EXPECT_LE(received, test.max_received) << test.name;
    EXPECT_LT(server.http().huge_bytes_sent(), kGiB) << test.name << ": the client left";
  }

  FakeUpdateServer server;
  server.http().on("GET", "/p", huge(kGiB, true));
  size_t pieces = 0;
  auto refused = transport()->fetch(server.http().url() + "/p", kCap, 0ms, [&](std::string_view) {
    return ++pieces == 2 ? err("the update cannot be stored: No space left on device") : ok();
  });
  EXPECT_EQ(refused.ok() ? "" : refused.error(), "the update cannot be stored: No space left on device");
  EXPECT_EQ(pieces, 2u);
}

}  // namespace
}  // namespace sv::updater

// The updater's HTTPS client against the fake update server: redirects,
// https only, statuses, caps and time-outs (shortened).

#include "updater/update_http.hpp"

#include <gtest/gtest.h>

#include <chrono>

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

}  // namespace
}  // namespace sv::updater

// The cloud commands through the dispatcher, as the page invokes them, with
// the whole application started against the fake cloud service.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/cloud_client.hpp"
#include "fakes/fake_cloud.hpp"
#include "support/app_harness.hpp"
#include "support/log_capture.hpp"

namespace sv::engine {
namespace {

using namespace std::chrono_literals;
using fakes::FakeCloud;
using testing::AppHarness;

// Runs cloud commands by name against a fake service and checks each reply together with the
// requests and registrations the fake counted and the credential store's contents. The short
// time-outs here keep the test of a silent service quick. The service address, a stored token or
// an old token file must be in place before start(). Replies are kept as they come, so the last
// test can search them for token secrets.
core::AppOptions quick_options() {
  core::AppOptions options;
  options.cloud_connect_timeout = 1s;
  options.cloud_request_timeout = 300ms;
  return options;
}

struct CloudApp {
  // The address goes into the scripted environment here, so it is set before start() can run.
  explicit CloudApp(FakeCloud& cloud, std::string url_suffix = "") : h(quick_options()) {
    h.desk.system.script_env("SV_SERVER_URL", cloud.url() + url_suffix);
  }
  void start() { ASSERT_TRUE(h.start().ok()); }
  std::string answer(std::string_view command) {
    auto reply = h.invoke(command);
    replies.push_back(reply.json());
    return (reply.ok() ? "ok " : "error ") + reply.json();
  }
  std::optional<std::string> stored_token() {
    auto r = h.desk.credentials.read(kDeviceTokenEntry);
    return r ? std::optional<std::string>(*r) : std::nullopt;
  }

  AppHarness h;
  std::vector<std::string> replies;
};

TEST(CloudCommands, UsageRegistersTheDeviceAndDeviceIdNeverDoes) {
  FakeCloud cloud;
  // The address ends in two extra slashes, and requests must still reach the service.
  CloudApp app(cloud, "//");
  app.start();

  EXPECT_EQ(app.answer("get_device_id"), "ok null");
  // Neither starting nor asking for the device id has sent a request; get_usage below is the first
  // to register.
  EXPECT_EQ(cloud.server().request_count(), 0u);

  cloud.set_used_today(3);
  EXPECT_EQ(app.answer("get_usage"), R"(ok {"used_today":3,"daily_limit":50})");
  EXPECT_EQ(app.answer("get_device_id"), R"(ok "dev-1")");
  EXPECT_EQ(app.stored_token(), cloud.issued_tokens().at(0));
  EXPECT_EQ(app.answer("warm_up"), "ok null");
  EXPECT_EQ(cloud.registrations(), 1u);
}

TEST(CloudCommands, ARestartUsesTheStoredTokenAndMovesAnOldPlainFile) {
  FakeCloud cloud;
  std::string token;
  {
    CloudApp first(cloud);
    first.start();
    ASSERT_EQ(first.answer("get_usage").substr(0, 2), "ok");
    token = *first.stored_token();
  }
  // All three applications share one fake, so the final count of one registration covers them
  // together. The token is copied in by hand before start().
  CloudApp again(cloud);
  ASSERT_TRUE(again.h.desk.credentials.write(kDeviceTokenEntry, token).ok());
  again.start();
  EXPECT_EQ(again.answer("get_device_id"), R"(ok "dev-1")");

  CloudApp upgraded(cloud);
  std::filesystem::create_directories(upgraded.h.data_dir);
  // The old file ends in a newline, which must be gone from the token that reaches the credential
  // store.
  testing::write_file(upgraded.h.data_dir / "device_token", token + "\n");
  upgraded.start();
  EXPECT_FALSE(std::filesystem::exists(upgraded.h.data_dir / "device_token"));
  EXPECT_EQ(upgraded.stored_token(), token);
  EXPECT_EQ(upgraded.answer("get_usage").substr(0, 2), "ok");
  EXPECT_EQ(cloud.registrations(), 1u);
}

TEST(CloudCommands, UsageErrorsComeAsCodeThenMessage) {
  FakeCloud cloud;
  CloudApp app(cloud);
  app.start();
  cloud.set_refuse_tokens(true);
  EXPECT_EQ(app.answer("get_usage"), R"(error {"code":"unauthorized","message":"invalid device token"})");
}

TEST(CloudCommands, AServiceThatHangsGivesUpWithinTheTimeOut) {
  FakeCloud cloud;
  CloudApp app(cloud);
  app.start();
  cloud.set_silent(true);
  EXPECT_TRUE(app.answer("get_usage").starts_with(R"(error {"code":"network")"));
  // No registration was completed, so there is no id to give, and warm_up does not report the
  // silent service as an error.
  EXPECT_EQ(app.answer("get_device_id"), "ok null");
  EXPECT_EQ(app.answer("warm_up"), "ok null");
}

TEST(CloudCommands, TheTokenNeverLeavesTheCredentialStore) {
  testing::LogCapture log;
  FakeCloud cloud;
  CloudApp app(cloud);
  app.start();
  app.answer("get_usage");
  cloud.expire_tokens();
  app.answer("get_usage");
  // A store that refuses the next token: it is reported, not written elsewhere.
  app.h.desk.credentials.script_failure(
      platform::CredentialError{platform::CredentialError::Kind::Failure, "locked"});
  cloud.expire_tokens();
  app.answer("get_usage");
  cloud.set_refuse_tokens(true);
  app.answer("get_usage");
  app.answer("get_device_id");
  // Four get_usage calls should have led to at least four tokens. This and the log check prove
  // that the renewals and the refused save happened, so the search below has something to find.
  ASSERT_GE(cloud.issued_tokens().size(), 4u);
  ASSERT_FALSE(log.starting_with("Không lưu được token thiết bị: ").empty());

  std::vector<std::string> places = log.lines();
  places.insert(places.end(), app.replies.begin(), app.replies.end());
  for (const auto& entry : std::filesystem::recursive_directory_iterator(app.h.dir.path())) {
    if (entry.is_regular_file()) places.push_back(testing::read_file(entry.path()));
  }
  // The secret is what follows the last dot: "a.b.c" gives "c". Without a dot, npos + 1 wraps to 0
  // and the whole token is searched for.
  for (const auto& token : cloud.issued_tokens()) {
    // The secret half of the token: the device id may be shown.
    const std::string secret = token.substr(token.rfind('.') + 1);
    for (const auto& text : places) EXPECT_EQ(text.find(secret), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace sv::engine

// ai_run in cloud mode, the default: through the dispatcher with the page's
// arguments, against the fake cloud service.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/cloud_client.hpp"
#include "fakes/fake_cloud.hpp"
#include "support/app_harness.hpp"

namespace sv::app {

using core::AppOptions;
namespace {

using namespace std::chrono_literals;
using fakes::FakeCloud;
using platform::memory::MemoryChannel;
using platform::memory::PendingReply;

AppOptions quick_options() {
  AppOptions o;
  o.cloud_connect_timeout = 1s;
  o.cloud_request_timeout = 500ms;
  return o;
}

Json started() { return {{"kind", "started"}, {"detected", nullptr}, {"target", "vi"}}; }
Json delta(const char* text) { return {{"kind", "delta"}, {"text", text}}; }
Json done(bool cached) { return {{"kind", "done"}, {"model", FakeCloud::kModel}, {"cached", cached}}; }
Json error(const char* code, const std::string& message) {
  return {{"kind", "error"}, {"code", code}, {"message", message}};
}

struct CloudAiRun : ::testing::Test {
  // Before the application, so that its pooled connections close first.
  FakeCloud cloud;
  testing::AppHarness h{quick_options()};

  struct Running {
    std::shared_ptr<MemoryChannel> channel;
    PendingReply reply;
  };

  void SetUp() override {
    h.desk.system.script_env("SV_SERVER_URL", cloud.url());
    ASSERT_TRUE(h.start().ok());
  }

  Running start(uint32_t id, std::string text = "Hello world", std::string source = "en") {
    Running r;
    Json args = {{"task", "translate"}, {"text", text},    {"sourceLang", source},
                 {"targetLang", "vi"},  {"requestId", id}, {"onEvent", h.shell.new_channel_arg(r.channel)}};
    r.reply = h.shell.invoke("main", "ai_run", args);
    return r;
  }
  std::vector<Json> finish(Running& r) {
    EXPECT_TRUE(r.reply.wait(h.shell.memory_loop(), 10s)) << "ai_run did not settle";
    std::vector<Json> events;
    for (const auto& m : r.channel->messages()) events.push_back(parse_json_strict(m).value_or(Json(m)));
    return events;
  }
  std::vector<Json> run(uint32_t id, std::string text = "Hello world", std::string source = "en") {
    Running r = start(id, std::move(text), std::move(source));
    return finish(r);
  }
  size_t history_rows() { return h.call("history_list", {{"query", ""}, {"limit", 100}}).size(); }
};

TEST_F(CloudAiRun, WithNoSettingsATranslationGoesThroughTheCloud) {
  EXPECT_EQ(run(1), (std::vector<Json>{started(), delta("Xin "), delta("chào"), done(false)}));
  ASSERT_EQ(cloud.registrations(), 1u);
  EXPECT_EQ(h.desk.credentials.read(engine::kDeviceTokenEntry).value_or(""), cloud.issued_tokens()[0]);
  auto sent = cloud.requests("/v1/ai/translate");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"text":"Hello world","source_lang":"en","target_lang":"vi","model":null})");
  EXPECT_EQ(history_rows(), 1u);

  EXPECT_EQ(run(2), (std::vector<Json>{started(), delta("Xin chào"), done(true)}));
  EXPECT_EQ(cloud.requests("/v1/ai/translate").size(), 1u);
}

TEST_F(CloudAiRun, FailuresEndInOneErrorAndStoreNothing) {
  struct Situation {
    const char* name;
    std::function<void()> arrange;
    std::vector<Json> events;
  };
  const std::vector<Situation> situations = {
      {"quota used up",
       [&] { cloud.set_used_today(50); },
       {started(), error("quota_exceeded", FakeCloud::kQuotaMessage)}},
      {"error event mid-stream",
       [&] {
         cloud.set_used_today(0);
         cloud.server().queue(
             "POST", "/v1/ai/translate",
             fakes::event_stream(
                 {"data: {\"text\":\"Xin \"}\n\n",
                  "data: {\"code\":\"upstream_error\",\"message\":\"model overloaded\"}\n\n"}));
       },
       {started(), delta("Xin "), error("upstream_error", "model overloaded")}},
      {"body ends without its closing event",
       [&] { cloud.set_ai_fault(FakeCloud::AiFault::NoDone); },
       {started(), delta("Xin "), delta("chào"), error("network", "stream ended unexpectedly")}},
      {"token refused even after a new registration",
       [&] {
         cloud.set_ai_fault(FakeCloud::AiFault::None);
         cloud.set_refuse_tokens(true);
       },
       {started(), error("unauthorized", FakeCloud::kBadTokenMessage)}},
  };
  uint32_t id = 1;
  for (const auto& s : situations) {
    s.arrange();
    EXPECT_EQ(run(id++), s.events) << s.name;
  }
  EXPECT_EQ(history_rows(), 0u);

  // An expired token costs one new registration; the answer arrives.
  cloud.set_refuse_tokens(false);
  cloud.expire_tokens();
  const size_t registered = cloud.registrations();
  EXPECT_EQ(run(id), (std::vector<Json>{started(), delta("Xin "), delta("chào"), done(false)}));
  EXPECT_EQ(cloud.registrations(), registered + 1);
}

TEST_F(CloudAiRun, TheCacheIsKeyedByTheLanguagesInEffectAndKeepsAnEmptyAnswer) {
  const std::string french =
      "Nous allons nous promener dans le parc près de la maison puis déjeuner avec toute la famille.";
  auto first = run(1, french, "auto");
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(first.front()["detected"], "fr");
  ASSERT_EQ(first.back(), done(false));
  // The source given as "fr" is the one detected before: the same entry.
  EXPECT_EQ(run(2, french, "fr").back(), done(true));
  EXPECT_EQ(cloud.requests("/v1/ai/translate").size(), 1u);

  // A success without any text is cached too, and served as one empty piece.
  cloud.set_answer(std::vector<std::string>{});
  EXPECT_EQ(run(3, "nothing to say"), (std::vector<Json>{started(), done(false)}));
  EXPECT_EQ(run(4, "nothing to say"), (std::vector<Json>{started(), delta(""), done(true)}));
  EXPECT_EQ(cloud.requests("/v1/ai/translate").size(), 2u);
}

TEST_F(CloudAiRun, CancelEndsAStalledStreamAtOnce) {
  cloud.set_ai_fault(FakeCloud::AiFault::StallMidStream);
  Running r = start(7);
  ASSERT_TRUE(r.channel->wait_for(2));
  EXPECT_EQ(h.call("ai_cancel", {{"requestId", 7}}), Json(nullptr));
  EXPECT_EQ(finish(r), (std::vector<Json>{started(), delta("Xin ")}));
  EXPECT_EQ(history_rows(), 0u);

  // The cloud stays usable: the next request is answered.
  cloud.set_ai_fault(FakeCloud::AiFault::None);
  EXPECT_EQ(run(8).back(), done(false));
}

bool has_kind(const std::vector<Json>& events, const char* kind) {
  for (const auto& e : events) {
    if (e.value("kind", "") == kind) return true;
  }
  return false;
}

// The page cancels a run as soon as the user changes the text or the task,
// often before the request has got anywhere; a newer run under the same id
// supersedes the older one the same way.
TEST_F(CloudAiRun, ACancelRightAfterTheStartHoldsAndFreesTheConnection) {
  // An answer that would stream for eight seconds.
  cloud.set_answer(std::vector<std::string>(80, "x"), 100ms);
  std::vector<Running> cancelled;
  std::vector<Running> superseded;
  std::vector<Running> newest;
  for (uint32_t id = 1; id <= 12; ++id) {
    cancelled.push_back(start(id, "cancelled " + std::to_string(id)));
    EXPECT_EQ(h.call("ai_cancel", {{"requestId", id}}), Json(nullptr));
  }
  for (uint32_t id = 100; id < 104; ++id) {
    superseded.push_back(start(id, "superseded " + std::to_string(id)));
    newest.push_back(start(id, "newest " + std::to_string(id)));
  }
  // Only the newest run of each id keeps a connection to the service.
  EXPECT_TRUE(cloud.server().wait_for_open_connections_at_most(newest.size()))
      << cloud.server().open_connections() << " connections open";
  for (auto& r : cancelled) {
    auto events = finish(r);
    EXPECT_FALSE(has_kind(events, "done")) << events.size() << " events";
    EXPECT_FALSE(has_kind(events, "delta"));
  }
  for (auto& r : superseded) EXPECT_FALSE(has_kind(finish(r), "done"));
  for (uint32_t id = 100; id < 104; ++id) h.call("ai_cancel", {{"requestId", id}});
  for (auto& r : newest) {
    auto events = finish(r);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), started());
    EXPECT_FALSE(has_kind(events, "done"));
  }
  EXPECT_TRUE(cloud.server().wait_for_open_connections_at_most(0))
      << cloud.server().open_connections() << " connections open";
  EXPECT_EQ(history_rows(), 0u);

  // Nothing of them was cached: the same text goes to the service again.
  cloud.set_answer({"Xin ", "chào"});
  EXPECT_EQ(run(200, "cancelled 1"),
            (std::vector<Json>{started(), delta("Xin "), delta("chào"), done(false)}));
}

}  // namespace
}  // namespace sv::app

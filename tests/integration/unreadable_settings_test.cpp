// A run whose settings.json could not be read keeps the user's record on
// disk, yet every change the user makes there still acts until Sorvane quits;
// once the file can be read again, saves go over it without losing it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "fakes/fake_cloud.hpp"
#include "support/app_harness.hpp"

namespace sv::app {
namespace {

using namespace std::chrono_literals;
using core::default_prefs;
using core::encode_prefs;
using platform::memory::MemoryChannel;
using testing::AppHarness;

const Json kCloud = {{"mode", "cloud"}, {"provider", "openai"}, {"model", ""}, {"base_url", nullptr}};
const Json kPersonal = {{"mode", "personal"}, {"provider", "gemini"}, {"model", ""}, {"base_url", nullptr}};

struct UnreadableSettingsRun : ::testing::Test {
  fakes::FakeCloud cloud;
  AppHarness h;
  std::filesystem::path file = h.data_dir / "settings.json";

  void SetUp() override {
    // A folder where the file should be cannot be read, root or not.
    std::filesystem::create_directories(file / "inside");
    h.desk.system.script_env("SV_SERVER_URL", cloud.url());
    ASSERT_TRUE(h.start().ok());
  }

  Json stored() {
    auto j = parse_json_strict(testing::read_file(file));
    return j.ok() ? *j : Json();
  }

  std::vector<Json> translate(uint32_t id) {
    std::shared_ptr<MemoryChannel> channel;
    Json args = {{"task", "translate"}, {"text", "Hello world"},
                 {"sourceLang", "en"},  {"targetLang", "vi"},
                 {"requestId", id},     {"onEvent", h.shell.new_channel_arg(channel)}};
    auto reply = h.shell.invoke("main", "ai_run", args);
    EXPECT_TRUE(reply.wait(h.shell.memory_loop(), 10s));
    std::vector<Json> events;
    for (const auto& m : channel->messages()) events.push_back(parse_json_strict(m).value_or(Json(m)));
    return events;
  }
};

const char* kRefused =
    "settings.json cannot be read (not a regular file); it is left as it is and changes are not saved";

TEST_F(UnreadableSettingsRun, ChangesActInMemoryAndTheStatusSaysTheyAreNotSaved) {
  EXPECT_EQ(h.call("settings_status"),
            (Json{{"saved", false}, {"reason", "not_read"}, {"detail", "not a regular file"}}));

  // The locale switches the windows and the tray although it is not saved.
  for (const char* label : {"main", "popup", "bubble"}) h.window(label)->clear_events();
  EXPECT_EQ(h.fail("set_locale", {{"locale", "vi"}}), kRefused);
  EXPECT_EQ(h.call("get_locale"), "vi");
  EXPECT_EQ(h.shell.memory_tray("main-tray")->menu().front().label, "Mở Sorvane");
  for (const char* label : {"main", "popup", "bubble"}) {
    auto events = h.window(label)->events_named("locale-changed");
    EXPECT_EQ(events.size(), 1u) << label;
    for (const auto& e : events) EXPECT_EQ(e.payload, "\"vi\"");
  }

  // A change of mode empties the cache: the cloud's cached answer is not
  // served as the personal provider's.
  EXPECT_EQ(translate(1).back()["kind"], "done");
  EXPECT_EQ(h.fail("set_ai_settings", {{"ai", kPersonal}}), kRefused);
  auto events = translate(2);
  EXPECT_EQ(events.back()["kind"], "error") << events.back();
  EXPECT_EQ(events.back()["code"], "invalid_api_key");

  // An onboarding finished in this run stays finished in this run.
  EXPECT_EQ(h.fail("set_onboarding_done", {{"done", true}}), kRefused);
  EXPECT_EQ(h.call("get_onboarding_done"), true);

  EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
  EXPECT_FALSE(std::filesystem::exists(h.data_dir / "settings.json.tmp"));
  EXPECT_FALSE(std::filesystem::exists(h.data_dir / "settings.json.bad"));
}

// Once the file can be read again, the next save reads it first and writes
// the user's record back with only what this run changed replaced.
TEST_F(UnreadableSettingsRun, ASaveOnceTheFileIsReadableKeepsWhatTheRunDidNotChange) {
  EXPECT_EQ(h.fail("set_locale", {{"locale", "vi"}}), kRefused);
  EXPECT_EQ(h.fail("set_ai_settings", {{"ai", kCloud}}), kRefused);

  Json users = Json::parse(R"({
    "ui_locale": "en",
    "prefs": null,
    "onboarding_done": true,
    "ai": {"mode": "personal", "provider": "anthropic", "model": "m", "base_url": null},
    "show_in_dock": false
  })");
  Json prefs = encode_prefs(default_prefs("en"));
  prefs["font_size"] = 18;
  users["prefs"] = prefs;
  std::filesystem::remove_all(file);
  testing::write_file(file, dump_compact(users));

  EXPECT_TRUE(h.call("set_show_in_dock", {{"show", true}}).is_null());
  Json expected = users;
  expected["ui_locale"] = "vi";
  expected["ai"] = kCloud;
  expected["show_in_dock"] = true;
  EXPECT_EQ(stored(), expected);
  EXPECT_EQ(h.call("settings_status"), (Json{{"saved", true}, {"reason", nullptr}, {"detail", nullptr}}));

  // Later saves of the run keep to the same rule.
  EXPECT_TRUE(h.call("set_onboarding_done", {{"done", false}}).is_null());
  expected["onboarding_done"] = false;
  EXPECT_EQ(stored(), expected);
}

TEST_F(UnreadableSettingsRun, AFileThatTurnsUnreadableAgainOrUndecodableIsHandledAtTheNextSave) {
  EXPECT_EQ(h.fail("set_show_in_dock", {{"show", true}}), kRefused);
  // Still unreadable, now in another way.
  std::filesystem::remove_all(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(h.fail("set_onboarding_done", {{"done", true}}), kRefused);
  EXPECT_EQ(std::filesystem::status(file).type(), std::filesystem::file_type::fifo);

  // Readable but not a settings record: kept aside as at a start, then
  // replaced by what the run holds.
  std::filesystem::remove(file);
  testing::write_file(file, "{garbage");
  EXPECT_TRUE(h.call("set_locale", {{"locale", "vi"}}).is_null());
  EXPECT_EQ(testing::read_file(h.data_dir / "settings.json.bad"), "{garbage");
  auto s = stored();
  EXPECT_EQ(s["ui_locale"], "vi");
  EXPECT_EQ(s["onboarding_done"], true);
  EXPECT_EQ(s["show_in_dock"], true);
}

// A failed write is named after the file at fault, and the status tells it
// until a save succeeds.
TEST(SettingsSaveErrors, NameTheFileAtFault) {
  AppHarness h;
  ASSERT_TRUE(h.start().ok());
  std::filesystem::create_directories(h.data_dir / "settings.json.tmp");
  EXPECT_EQ(h.fail("set_show_in_dock", {{"show", true}}), "settings.json.tmp: Is a directory");
  EXPECT_EQ(
      h.call("settings_status"),
      (Json{{"saved", false}, {"reason", "not_written"}, {"detail", "settings.json.tmp: Is a directory"}}));
  std::filesystem::remove(h.data_dir / "settings.json.tmp");
  EXPECT_TRUE(h.call("set_show_in_dock", {{"show", true}}).is_null());
  EXPECT_EQ(h.call("settings_status")["saved"], true);
}

}  // namespace
}  // namespace sv::app

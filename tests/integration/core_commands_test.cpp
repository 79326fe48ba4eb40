// The preference, locale, onboarding, dock, permission and autostart
// commands, invoked by name with the arguments the page sends.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/app_harness.hpp"

namespace sv::app {

using core::default_prefs;
using core::encode_prefs;
using core::Prefs;
using core::Theme;
namespace {

using testing::AppHarness;

// Starts a fresh application for each fixture test, invokes commands by name with JSON arguments,
// and compares the reply with the state in memory, the saved settings.json and what the in-memory
// windows, tray and autostart recorded. Tests clear those records just before the step they
// examine, so that earlier work is not counted. Failures are forced by blocking the temporary file
// or by scripting a shell part to refuse. The unreadable-file test does without the fixture,
// because its file must exist before start().
struct Commands : ::testing::Test {
  AppHarness h;
  void SetUp() override { ASSERT_TRUE(h.start().ok()); }

  std::string settings_file() { return testing::read_file(h.data_dir / "settings.json"); }
  // Text that does not parse gives a default Json, so a comparison with an expected value fails
  // instead of an error result being dereferenced.
  Json stored() {
    auto j = parse_json_strict(settings_file());
    return j.ok() ? *j : Json();
  }
  // A folder where the temporary file goes makes every save fail.
  void break_saves() { std::filesystem::create_directories(h.data_dir / "settings.json.tmp"); }
};

// Builds a complete record, since set_prefs refuses one with a missing key. Changes are applied in
// order, so a later pair with the same key wins.
Json prefs_with(std::initializer_list<std::pair<const char*, Json>> changes) {
  Json p = encode_prefs(default_prefs("en"));
  for (const auto& [k, v] : changes) p[k] = v;
  return p;
}

TEST_F(Commands, GetPrefsWithoutStoredRecordFollowsTheLocale) {
  EXPECT_EQ(h.call("get_prefs"), encode_prefs(default_prefs("en")));
  h.call("set_locale", {{"locale", "vi"}});
  EXPECT_EQ(h.call("get_prefs")["target_lang"], "vi");
  // The file exists because set_locale saved it, but neither that command nor get_prefs turned the
  // defaults into a stored record. The target language can therefore still follow the locale.
  EXPECT_TRUE(stored()["prefs"].is_null());
}

// An empty list sent keeps the stored one: after "fr", choosing "en" gives en, fr. A list that is
// not empty replaces it, so "de" with target "ja" gives ja, de. In the fourth row the target is
// still "ja", so it is not put in front again, and "xx" is dropped. In the last row "ar" goes
// first and "ms" falls off, leaving four.
TEST_F(Commands, SetPrefsMaintainsTheRecentTargets) {
  struct Step {
    std::vector<std::string> recent_sent;
    const char* target;
    std::vector<std::string> recent_stored;
  };
  // Each row runs after the one before it.
  const Step steps[] = {
      {{}, "fr", {"fr"}},
      {{}, "en", {"en", "fr"}},
      {{"de"}, "ja", {"ja", "de"}},
      {{"de", "xx"}, "ja", {"de"}},
      {{"vi", "ko", "th", "ms"}, "ar", {"ar", "vi", "ko", "th"}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.target);
    Json reply = h.call(
        "set_prefs", {{"prefs", prefs_with({{"target_lang", s.target}, {"recent_targets", s.recent_sent}})}});
    EXPECT_EQ(reply["recent_targets"], Json(s.recent_stored));
    EXPECT_EQ(stored()["prefs"]["recent_targets"], Json(s.recent_stored));
  }
}

TEST_F(Commands, SetPrefsNormalisesAndActsOnTheRunningProgram) {
  auto bubble = h.window("bubble");
  // The flag and the window are both set as if the bubble were up, so that switching it off has
  // something to hide. The records are cleared afterwards to leave out this show.
  h.state().bubble.visible.store(true);
  (void)bubble->show();
  h.window("main")->clear_operations();
  bubble->clear_operations();

  // Several values are out of range on purpose: font size 40 comes back as 20, speech rate 10 as
  // 50, and a delay of 1500 takes effect as 1000 ms. The repeated "code" is kept once.
  Json reply = h.call("set_prefs", {{"prefs", prefs_with({{"font_size", 40},
                                                          {"speech_rate", 10},
                                                          {"theme", "dark"},
                                                          {"double_copy", false},
                                                          {"bubble", false},
                                                          {"bubble_delay", 1500},
                                                          {"bubble_style", "icon"},
                                                          {"bubble_excluded", {"code", "code", "gimp"}}})}});
  EXPECT_EQ(reply["font_size"], 20);
  EXPECT_EQ(reply["speech_rate"], 50);
  // The file must hold the normalised record that was returned, not the one that was sent.
  EXPECT_EQ(stored()["prefs"], reply);
  EXPECT_EQ(h.window("main")->operations(), (std::vector<std::string>{"theme dark"}));
  EXPECT_FALSE(h.state().double_copy_enabled->load());
  {
    auto& b = h.state().bubble;
    // The block limits the lock to these reads, so it is not held while the next command runs.
    std::lock_guard lock(b.settings_mu);
    EXPECT_FALSE(b.enabled);
    EXPECT_EQ(b.delay, std::chrono::milliseconds(1000));
    EXPECT_TRUE(b.icon);
    EXPECT_EQ(b.excluded, (std::vector<std::string>{"code", "gimp"}));
  }
  EXPECT_EQ(bubble->operations(), (std::vector<std::string>{"hide"}));
  // Already hidden: nothing more.
  h.call("set_prefs", {{"prefs", prefs_with({{"bubble", false}})}});
  EXPECT_EQ(bubble->operations(), (std::vector<std::string>{"hide"}));
}

TEST_F(Commands, SetPrefsThatDoesNotDecodeChangesNothing) {
  h.call("set_prefs", {{"prefs", prefs_with({{"font_size", 18}, {"theme", "light"}})}});
  const std::string file = settings_file();
  h.window("main")->clear_operations();
  // The record lacks one key but also asks for another theme, so applying even part of it would
  // show up as an operation on the main window.
  Json bad = prefs_with({{"theme", "dark"}});
  bad.erase("font_size");
  // Four ways to fail decoding: a missing key, a string instead of a record, no argument at all,
  // and a fractional font size. Each error must name both the argument and the command.
  for (const Json& args : {Json{{"prefs", bad}}, Json{{"prefs", "dark"}}, Json::object(),
                           Json{{"prefs", prefs_with({{"font_size", 16.5}})}}}) {
    SCOPED_TRACE(dump_compact(args));
    const std::string e = h.fail("set_prefs", args);
    EXPECT_NE(e.find("`prefs`"), std::string::npos) << e;
    EXPECT_NE(e.find("`set_prefs`"), std::string::npos) << e;
  }
  EXPECT_EQ(h.call("get_prefs")["font_size"], 18);
  EXPECT_EQ(settings_file(), file);
  EXPECT_TRUE(h.window("main")->operations().empty());
}

TEST_F(Commands, GetPrefsNormalisesWithoutChangingTheStoredRecord) {
  {
    // Writes 30 straight into memory, past the normalising in set_prefs. The lock is released
    // before get_prefs reads the settings; the reply says 20 while memory keeps 30.
    std::lock_guard lock(h.state().settings_mu);
    Prefs p = default_prefs("en");
    p.font_size = 30;
    h.state().settings.prefs = p;
  }
  EXPECT_EQ(h.call("get_prefs")["font_size"], 20);
  EXPECT_EQ(h.state().settings_copy().prefs->font_size, 30);
}

TEST_F(Commands, FailedSaveKeepsTheChangesInMemory) {
  break_saves();
  const std::string e =
      h.fail("set_prefs", {{"prefs", prefs_with({{"theme", "dark"}, {"double_copy", false}})}});
  // Saving goes through the temporary file, whose place a folder now holds, so the error carries
  // that name and the system's text. The checks below show that the change was applied all the
  // same.
  EXPECT_EQ(e, "settings.json.tmp: Is a directory");
  EXPECT_EQ(h.state().settings_copy().prefs->theme, Theme::Dark);
  EXPECT_FALSE(h.state().double_copy_enabled->load());
  EXPECT_EQ(h.call("get_prefs")["theme"], "dark");

  EXPECT_EQ(h.fail("set_onboarding_done", {{"done", true}}), "settings.json.tmp: Is a directory");
  EXPECT_EQ(h.call("get_onboarding_done"), true);

  // The locale is in force too, though the command reports the failure.
  h.window("main")->clear_events();
  EXPECT_EQ(h.fail("set_locale", {{"locale", "vi"}}), "settings.json.tmp: Is a directory");
  EXPECT_EQ(h.state().settings_copy().ui_locale, "vi");
  EXPECT_EQ(h.call("get_locale"), "vi");
  EXPECT_EQ(h.window("main")->events_named("locale-changed").size(), 1u);
}

// A settings file that is there but could not be read is never replaced by
// the defaults the program runs with: every save is refused, naming it.
TEST(UnreadableSettings, SavesAreRefusedAndTheFileIsLeftAlone) {
  AppHarness h;
  std::filesystem::create_directories(h.data_dir);
  const auto path = h.data_dir / "settings.json";
  // A FIFO exists but is not a regular file. A plain blocking open for reading would wait for a
  // writer, so a start that tried it would hang here.
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  ASSERT_TRUE(h.start().ok());

  const std::string refused =
      "settings.json cannot be read (not a regular file); it is left as it is and changes are not saved";
  // Three commands that save different parts of the settings must all give the same refusal.
  EXPECT_EQ(h.fail("set_prefs", {{"prefs", prefs_with({{"theme", "dark"}})}}), refused);
  EXPECT_EQ(h.fail("set_onboarding_done", {{"done", true}}), refused);
  EXPECT_EQ(
      h.fail("set_ai_settings",
             {{"ai", {{"mode", "cloud"}, {"provider", "openai"}, {"model", ""}, {"base_url", nullptr}}}}),
      refused);
  // The change lasts in memory for this run.
  EXPECT_EQ(h.call("get_prefs")["theme"], "dark");
  // The FIFO is still in place, no temporary file was left behind, and nothing was set aside under
  // the .bad name.
  EXPECT_EQ(std::filesystem::status(path).type(), std::filesystem::file_type::fifo);
  EXPECT_FALSE(std::filesystem::exists(h.data_dir / "settings.json.tmp"));
  EXPECT_FALSE(std::filesystem::exists(h.data_dir / "settings.json.bad"));
}

TEST_F(Commands, SetLocaleRefusesAnythingButViAndEn) {
  // The match is exact: case, surrounding spaces and a region suffix all count, and "fr" is
  // refused although it is accepted as a target language.
  for (const char* bad : {"VI", " vi", "vi ", "vi-VN", "", "fr"}) {
    EXPECT_EQ(h.fail("set_locale", {{"locale", bad}}), std::string("unsupported locale: ") + bad);
  }
  EXPECT_FALSE(std::filesystem::exists(h.data_dir / "settings.json"));
  EXPECT_EQ(h.call("get_locale"), "en");
  // A number fails while the argument is decoded, so the error names the argument instead of an
  // unsupported locale.
  EXPECT_NE(h.fail("set_locale", {{"locale", 1}}).find("`locale`"), std::string::npos);
}

TEST_F(Commands, SetLocaleSavesRebuildsTheTrayAndTellsEveryWindow) {
  // The second pass sets the locale already in force. With the file removed first, finding it
  // again proves that a repeat still saves, and each window must get its event again.
  for (const char* locale : {"vi", "vi"}) {
    for (const char* label : {"main", "popup", "bubble"}) h.window(label)->clear_events();
    std::filesystem::remove(h.data_dir / "settings.json");
    EXPECT_TRUE(h.call("set_locale", {{"locale", locale}}).is_null());
    EXPECT_EQ(stored()["ui_locale"], locale);
    EXPECT_EQ(h.shell.memory_tray("main-tray")->menu().front().label, "Mở Sorvane");
    for (const char* label : {"main", "popup", "bubble"}) {
      auto events = h.window(label)->events_named("locale-changed");
      ASSERT_EQ(events.size(), 1u) << label;
      // Payloads are JSON text, so the quotes belong to the expected value.
      EXPECT_EQ(events[0].payload, "\"vi\"");
    }
  }
  EXPECT_EQ(h.call("get_locale"), "vi");
}

TEST_F(Commands, SetLocaleReportsAFailedTrayRebuild) {
  h.shell.memory_tray("main-tray")->script_set_menu_failure("menu refused");
  h.window("main")->clear_events();
  // The locale is already in memory and on disk when the tray refuses, but the windows are not
  // told. A failed save differs: there the event is still sent.
  EXPECT_EQ(h.fail("set_locale", {{"locale", "vi"}}), "menu refused");
  EXPECT_EQ(h.call("get_locale"), "vi");
  EXPECT_EQ(stored()["ui_locale"], "vi");
  EXPECT_TRUE(h.window("main")->events_named("locale-changed").empty());
}

TEST_F(Commands, ListLanguages) {
  Json codes = h.call("list_languages");
  // The exact count means that adding or removing a language needs a change here too.
  ASSERT_EQ(codes.size(), 45u);
  EXPECT_EQ(codes.front(), "ar");
  EXPECT_EQ(codes.back(), "zh-Hant");
  for (const char* c : {"pt-BR", "pt-PT", "zh-Hans"}) {
    EXPECT_NE(std::find(codes.begin(), codes.end(), Json(c)), codes.end()) << c;
  }
}

TEST_F(Commands, OnboardingAndDockFlags) {
  struct Case {
    const char* set;
    const char* get;
    const char* key;
    const char* field;
  };
  for (const Case c : {Case{"set_onboarding_done", "get_onboarding_done", "done", "onboarding_done"},
                       Case{"set_show_in_dock", "get_show_in_dock", "show", "show_in_dock"}}) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(h.call(c.get), false);
    // The repeated true checks that an unchanged value is saved again after the file is removed;
    // the final false checks that the flag can be cleared.
    for (bool value : {true, true, false}) {
      std::filesystem::remove(h.data_dir / "settings.json");
      EXPECT_TRUE(h.call(c.set, {{c.key, value}}).is_null());
      EXPECT_EQ(h.call(c.get), value);
      EXPECT_EQ(stored()[c.field], value);
    }
    // The string "yes" is not converted to a boolean.
    const std::string e = h.fail(c.set, {{c.key, "yes"}});
    EXPECT_NE(e.find(std::string("`") + c.key + "`"), std::string::npos) << e;
    EXPECT_NE(e.find(std::string("`") + c.set + "`"), std::string::npos) << e;
  }
}

TEST_F(Commands, Permissions) {
  EXPECT_EQ(dump_compact(h.call("get_permissions")), R"({"accessibility":true,"screen_recording":true})");
  EXPECT_TRUE(h.call("request_permission", {{"permission", "accessibility"}}).is_null());
  EXPECT_TRUE(h.call("request_permission", {{"permission", "screen_recording"}}).is_null());
  // Names are case-sensitive and must be strings. The error for an unknown name also lists the
  // accepted ones, as checked below.
  for (const Json& bad : {Json("camera"), Json("Accessibility"), Json(true)}) {
    const std::string e = h.fail("request_permission", {{"permission", bad}});
    EXPECT_NE(e.find("`permission`"), std::string::npos) << e;
  }
  const std::string e = h.fail("request_permission", {{"permission", "camera"}});
  EXPECT_NE(e.find("accessibility"), std::string::npos) << e;
  EXPECT_NE(e.find("screen_recording"), std::string::npos) << e;
}

TEST_F(Commands, Autostart) {
  auto& autostart = h.shell.memory_autostart();
  EXPECT_EQ(h.call("get_autostart"), "off");
  EXPECT_EQ(h.call("set_autostart", {{"enabled", false}}), "off");
  EXPECT_EQ(h.call("set_autostart", {{"enabled", true}}), "on");
  EXPECT_EQ(h.call("set_autostart", {{"enabled", true}}), "on");
  EXPECT_TRUE(autostart.enabled());
  autostart.script_failure("autostart folder unwritable");
  // Autostart was on a moment ago, yet with the failure in place the query answers "off" and does
  // not fail. Only the setter passes the message on.
  EXPECT_EQ(h.call("get_autostart"), "off");
  EXPECT_EQ(h.fail("set_autostart", {{"enabled", false}}), "autostart folder unwritable");
  EXPECT_NE(h.fail("set_autostart", {{"enabled", 1}}).find("`enabled`"), std::string::npos);
}

}  // namespace
}  // namespace sv::app

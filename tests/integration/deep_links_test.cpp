// Links of our scheme acting on the running application.

#include <gtest/gtest.h>

#include "app/deep_links.hpp"
#include "support/app_harness.hpp"

namespace sv::app {
namespace {

using testing::AppHarness;

// Sends links to a running application and checks what they cause: operations and events on the
// windows, text waiting to be taken, and the names of spawned work. Links arrive either as raw
// payload text through the shell's listener, which also tests the parsing, or as a ready list
// given to handle_deep_links. Setup drains the pending text and clears the window records after
// the start, so each test sees only its own links.
struct Links : ::testing::Test {
  AppHarness h;
  void SetUp() override {
    ASSERT_TRUE(h.start().ok());
    (void)take_pending_link_text();
    for (const char* label : {"main", "popup", "bubble"}) {
      h.window(label)->clear_operations();
      h.window(label)->clear_events();
    }
  }
  void deliver(const std::string& payload) { h.shell.memory_deep_links().deliver(payload); }
  // Names come in the order of spawning, and the first three belong to the start. Work added to or
  // removed from the start changes that number, and with fewer than three names the erase would
  // run past the end.
  std::vector<std::string> captures() {
    auto names = h.desk.system.spawned_names();
    names.erase(names.begin(), names.begin() + 3);  // the update loop and the two watchers
    return names;
  }
  const std::vector<std::string> kShown{"show", "unminimize", "focus"};
};

TEST_F(Links, TranslateWithATextHandsItToTheMainWindow) {
  // The text is form-decoded: "+" becomes a space and "%21" becomes "!".
  deliver(R"(["sorvane://translate?text=Hello+world%21"])");
  EXPECT_EQ(h.window("main")->operations(), kShown);
  auto opened = h.window("main")->events_named("open-translation");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].payload, R"("Hello world!")");
  // Taking the text also clears it, so the second call answers null.
  EXPECT_EQ(h.call("take_pending_link_text"), Json("Hello world!"));
  EXPECT_EQ(h.call("take_pending_link_text"), Json());
  EXPECT_TRUE(captures().empty());

  // The latest text wins.
  deliver(R"(["sorvane://translate?text=one", "sorvane://translate?text=two"])");
  EXPECT_EQ(h.call("take_pending_link_text"), Json("two"));
}

TEST_F(Links, EachActionDoesItsPart) {
  struct Case {
    const char* url;
    std::vector<std::string> main_ops;
    const char* main_event;  // emitted to "main", or null
    std::vector<std::string> captures;
  };
  const std::vector<std::string> none;
  const Case cases[] = {
      {"sorvane://translate", none, nullptr, {"selection-capture"}},
      {"sorvane://translate?text=%20%20", none, nullptr, {"selection-capture"}},
      {"sorvane://settings", kShown, "open-settings", {}},
      {"sorvane:///History/", kShown, "open-history", {}},
      {"sorvane://", kShown, nullptr, {}},
      {"sorvane://no-such-action", kShown, nullptr, {}},
      {"sorvane://ocr", none, nullptr, {"screen-capture"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // Spawned names pile up over the rows, so the count from before is cut off below to leave this
    // row's own.
    auto before = captures();
    h.window("main")->clear_operations();
    h.window("main")->clear_events();
    // Cleared so that a capture marked as running by an earlier row cannot affect this one.
    h.state().screen_capture_running.store(false);
    handle_deep_links(h.app, {c.url});
    EXPECT_EQ(h.window("main")->operations(), c.main_ops);
    auto events = h.window("main")->events();
    if (c.main_event) {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].event, c.main_event);
      EXPECT_EQ(events[0].payload, "null");
    } else {
      EXPECT_TRUE(events.empty());
    }
    auto after = captures();
    after.erase(after.begin(), after.begin() + before.size());
    EXPECT_EQ(after, c.captures);
  }
}

TEST_F(Links, ClipboardShowsItsTextInThePopup) {
  h.desk.clipboard.script_text(std::string("copied text"));
  handle_deep_links(h.app, {"sorvane://clipboard"});
  // Two spaces count as an empty clipboard: the popup is still shown, with a null text and an
  // error code.
  h.desk.clipboard.script_text(std::string("  "));
  handle_deep_links(h.app, {"sorvane://clipboard"});
  auto shown = h.window("popup")->events_named("popup-show");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].payload, R"({"origin":"clipboard","text":"copied text","error":null})");
  EXPECT_EQ(shown[1].payload, R"({"origin":"clipboard","text":null,"error":"empty_clipboard"})");
}

TEST_F(Links, PayloadsAreTakenWholeOrNotAtAll) {
  struct Case {
    const char* payload;
    bool acted;
  };
  // One entry that is not a URL or not a string rejects the whole list, even after a good link,
  // and so does text after the closing bracket. A valid link of another scheme is merely skipped,
  // so the settings link after it still acts.
  const Case cases[] = {
      {R"(["sorvane://settings", "not a url"])", false},
      {R"(["sorvane://settings", 3])", false},
      {R"("sorvane://settings")", false},
      {R"(["sorvane://settings"] x)", false},
      {R"({"url": "sorvane://settings"})", false},
      {R"( ["https://example.com/", "sorvane://settings"] )", true},
      {R"(["https://example.com/"])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    h.window("main")->clear_events();
    deliver(c.payload);
    EXPECT_EQ(h.window("main")->events_named("open-settings").size(), c.acted ? 1u : 0u);
  }
}

TEST(LinksAtStart, TheLaunchsLinksAreActedOnAfterSetup) {
  AppHarness h;
  // The launch links must be scripted before start(), which is why this test does not use the
  // fixture.
  h.shell.memory_deep_links().script_launch_urls({"sorvane://settings"});
  ASSERT_TRUE(h.start().ok());
  EXPECT_TRUE(h.shell.memory_deep_links().has_listener());
  EXPECT_EQ(h.window("main")->events_named("open-settings").size(), 1u);
  EXPECT_TRUE(h.window("main")->visible());
}

}  // namespace
}  // namespace sv::app

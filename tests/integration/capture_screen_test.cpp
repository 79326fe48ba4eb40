// The screen capture: region overlay, the marked region, OCR, popup.

#include <gtest/gtest.h>

#include "capture/clipboard_access.hpp"
#include "capture/screen_capture.hpp"
#include "integration/popup_fixture.hpp"
#include "support/log_capture.hpp"

namespace sv::capture {
namespace {

using namespace std::chrono_literals;
using testing::PopupTest;

// Drives a screen capture from the request to the popup on a scripted desktop, and checks the
// payloads shown, the clipboard and the running flag. SetUp scripts a clipboard text and a marked
// region; a test then scripts what the overlay or the recogniser does. The helper capture() starts
// the capture, runs its queued thread and returns the payloads. Scripts and clock events have to
// be in place before that call, because the capture runs to its end inside it.
const platform::RgbaImage kRegion{2, 1, {255, 255, 255, 255, 0, 0, 0, 255}};

struct Screen : PopupTest {
  void SetUp() override {
    PopupTest::SetUp();
    h.desk.clipboard.script_text("user's text");
    h.desk.screen_text.script_snip(kRegion);
  }
  // Starts a capture and runs its thread; the payloads it showed.
  std::vector<std::string> capture() {
    // Payloads of an earlier capture are dropped first, so tests that call this in a loop see just
    // the ones from this run.
    popup->clear_events();
    start_screen_capture(h.app);
    // The flag is up before the thread has run, so the request itself raises it. That is how a
    // second request can be turned away even when the first has not begun its work.
    EXPECT_TRUE(h.state().screen_capture_running.load());
    EXPECT_EQ(run("screen-capture"), 1u);
    EXPECT_FALSE(h.state().screen_capture_running.load());
    return shown();
  }
  // The preferences are read, changed in one key and sent back whole, so the others keep their
  // values.
  void set_ocr_copy(bool on) {
    auto prefs = h.call("get_prefs");
    prefs["ocr_copy"] = on;
    h.call("set_prefs", {{"prefs", prefs}});
  }
};

// The switch is not touched here, so the test also fixes its default: a recognised text is copied.
// The blank and the line break at the ends survive in both the payload and the clipboard.
TEST_F(Screen, RecognisedTextGoesToThePopupAndTheClipboard) {
  h.desk.screen_text.script_ocr(std::string(" two\nlines "));
  EXPECT_EQ(capture(),
            (std::vector<std::string>{R"({"origin":"screen","text":" two\nlines ","error":null})"}));
  EXPECT_EQ(h.desk.clipboard.text(), " two\nlines ");
  EXPECT_TRUE(clipboard_change_is_own(h.app));
  // A region of the screen belongs to no program, so no source is recorded.
  EXPECT_EQ(source_pid(), std::nullopt);
}

// Whatever the switch says and however the capture ends, the user's own
// clipboard is as it was: the region never goes through it, and only a
// recognised text with the switch on replaces it.
TEST_F(Screen, TheUsersClipboardIsUntouchedUnlessTheRecognisedTextIsCopied) {
  struct Case {
    const char* what;
    bool ocr_copy;
    std::function<void()> script;
  };
  const Case cases[] = {
      {"a text, the switch off", false, [&] { h.desk.screen_text.script_ocr(std::string("words")); }},
      {"nothing recognised, the switch on", true, [&] { h.desk.screen_text.script_ocr(std::string(" ")); }},
      {"nothing recognised, the switch off", false, [&] { h.desk.screen_text.script_ocr(std::string(" ")); }},
      {"the recogniser fails", true, [&] { h.desk.screen_text.script_ocr(err("broken")); }},
      {"cancelled", true, [&] { h.desk.screen_text.script_snip(std::nullopt); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_ocr_copy(c.ocr_copy);
    // The defaults go in before the case's own script, which may replace them: "cancelled"
    // overrides the region with none. Without this reset that empty region would carry over to a
    // later case.
    h.desk.clipboard.script_text("user's text");
    h.desk.screen_text.script_snip(kRegion);
    c.script();
    // Read after the scripting, so that setting up the clipboard does not count as a change.
    const uint64_t before = h.desk.clipboard.sequence();
    testing::LogCapture log;
    capture();
    // The sequence also reveals a write that puts the same text back, which comparing the text
    // would miss.
    EXPECT_EQ(h.desk.clipboard.sequence(), before) << "the clipboard changed hands";
    EXPECT_EQ(h.desk.clipboard.text(), "user's text");
    EXPECT_TRUE(h.desk.clipboard.writes().empty());
  }

  // A copy the user makes while the overlay shows is theirs: it stays, and
  // the region marked afterwards is read all the same.
  set_ocr_copy(false);
  h.desk.screen_text.script_snip_waits();
  h.desk.screen_text.script_ocr(std::string("words"));
  h.desk.clock.at(1s, [&] { h.desk.clipboard.script_text("copied meanwhile"); });
  // The overlay stays open until this event. At 1 s the user copies, at 2 s the region is marked,
  // so a capture that saved the clipboard at its start and restored it at the end would lose the
  // copy.
  h.desk.clock.at(2s, [&] { h.desk.screen_text.finish_snip(kRegion); });
  EXPECT_EQ(capture(), (std::vector<std::string>{R"({"origin":"screen","text":"words","error":null})"}));
  EXPECT_EQ(h.desk.clipboard.text(), "copied meanwhile");
}

TEST_F(Screen, FailuresReachThePopupAndLeaveTheFlagClear) {
  struct Case {
    const char* what;
    std::function<void()> script;
    const char* payload;
    bool logged;
  };
  const Case cases[] = {
      {"nothing recognised", [&] { h.desk.screen_text.script_ocr(std::string(" \n ")); },
       R"({"origin":"screen","text":null,"error":"no_text"})", false},
      {"the recogniser fails or runs past its time limit",
       [&] { h.desk.screen_text.script_ocr(err("time limit reached")); },
       R"({"origin":"screen","text":null,"error":"ocr_failed"})", true},
      {"the overlay cannot start", [&] { h.desk.screen_text.script_snip_launch_failure("no display"); },
       R"({"origin":"screen","text":null,"error":"ocr_failed"})", false},
      {"a region marked whose image was lost",
       [&] {
         h.desk.screen_text.script_snip_waits();
         h.desk.clock.at(1s, [&] { h.desk.screen_text.finish_snip(kRegion, false); });
       },
       R"({"origin":"screen","text":null,"error":"ocr_failed"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    h.desk.screen_text.script_snip(kRegion);
    // A launch failure has to be cleared by hand: the case after "the overlay cannot start" needs
    // an overlay that opens.
    h.desk.screen_text.script_snip_launch_failure(std::nullopt);
    c.script();
    testing::LogCapture log;
    EXPECT_EQ(capture(), (std::vector<std::string>{c.payload}));
    // The popup gets just the code "ocr_failed"; the recogniser's own words go to the log. The two
    // overlay failures give the same code but log nothing.
    EXPECT_EQ(log.lines(), c.logged ? std::vector<std::string>{"OCR lỗi: time limit reached"}
                                    : std::vector<std::string>{});
  }
}

TEST_F(Screen, CancelEndsTheCaptureAtOnceAndTheNextPressOpensTheOverlayAgain) {
  h.desk.screen_text.script_snip(std::nullopt);
  const auto before = h.desk.clock.slept();
  EXPECT_TRUE(capture().empty());
  // Measured on the scripted clock: a cancel has to be noticed within 15 ms, so a coarser wait
  // step in the capture would fail here.
  EXPECT_LE(h.desk.clock.slept() - before, 15ms);
  EXPECT_EQ(h.desk.clipboard.text(), "user's text");
  EXPECT_EQ(h.desk.screen_text.snips(), 1);

  // While a capture runs, another request is dropped; a region marked
  // long after the start still gives its text.
  h.desk.screen_text.script_snip_waits();
  h.desk.screen_text.script_ocr(std::string("late"));
  h.desk.clock.at(90s, [&] { h.desk.screen_text.finish_snip(kRegion); });
  start_screen_capture(h.app);
  // Both requests come before any thread runs. The second finds the flag up and starts nothing, so
  // one thread is run and the overlay count goes from 1 to 2, not 3.
  start_screen_capture(h.app);
  EXPECT_EQ(run("screen-capture"), 1u);
  EXPECT_EQ(h.desk.screen_text.snips(), 2);
  EXPECT_GE(h.desk.clock.slept() - before, 90s);
  EXPECT_EQ(shown(), (std::vector<std::string>{R"({"origin":"screen","text":"late","error":null})"}));
  EXPECT_FALSE(h.state().screen_capture_running.load());
}

// The hint is chosen at each capture: a locale changed between two captures shows in the second
// one without a restart.
TEST_F(Screen, TheOverlayShowsItsHintInTheInterfaceLocale) {
  capture();
  EXPECT_EQ(h.desk.screen_text.last_hint(), "Drag to mark a region · Esc to cancel");
  h.call("set_locale", {{"locale", "vi"}});
  capture();
  EXPECT_EQ(h.desk.screen_text.last_hint(), "Kéo chuột để chọn vùng · Esc để huỷ");
}

}  // namespace
}  // namespace sv::capture

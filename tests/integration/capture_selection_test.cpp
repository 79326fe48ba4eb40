// The selection capture: PRIMARY of the program in front, else the
// simulated copy with the user's clipboard put back.

#include <gtest/gtest.h>

#include <thread>

#include "capture/clipboard_access.hpp"
#include "capture/selection_capture.hpp"
#include "integration/popup_fixture.hpp"

namespace sv::capture {
namespace {

using namespace std::chrono_literals;
using platform::KeyName;
using platform::KeyStroke;
using testing::PopupTest;

// Checks where a selection capture takes its text from and what it leaves behind. PRIMARY is used
// when the program in front owns it and it is not blank; otherwise Ctrl+C is sent and the answer
// is read from the clipboard. The fixture plays that program: it watches the sent keys and changes
// the clipboard 60 ms later on the scripted clock. Most tests go through capture(), which expects
// exactly one payload per call, a text or an error; the last two start captures on threads
// instead.
constexpr uint32_t kEditor = 900;

struct Selection : PopupTest {
  // Ctrl+C sent, the editor puts `copy` on the clipboard 60 ms later (none:
  // it ignores the keys).
  std::optional<std::string> copy;
  // Counts the copy strokes seen, including those the editor ignores because `copy` is empty.
  int copies = 0;

  void SetUp() override {
    PopupTest::SetUp();
    foreground(77, kEditor);
    h.desk.clipboard.script_text("user's text");
    h.desk.input.on_keys([this](const std::vector<KeyStroke>& keys) {
      // The stroke is looked up from the end: in a plain copy of four strokes, C going down is at
      // index 4 - 3 = 1. Releases of held keys put in front do not change that distance.
      if (keys.size() < 2 || keys[keys.size() - 3] != KeyStroke{KeyName::C, true}) return;
      ++copies;
      // The text is copied into the event now, so changing `copy` before the 60 ms are over does
      // not alter this answer.
      if (copy) h.desk.clock.at(60ms, [this, text = *copy] { h.desk.clipboard.script_text(text); });
    });
  }
  std::string capture() {
    popup->clear_events();
    capture_selection(h.app);
    auto payloads = shown();
    EXPECT_EQ(payloads.size(), 1u);
    // With no payload, back() would be undefined; an empty string makes the caller's comparison
    // fail instead.
    return payloads.empty() ? std::string() : payloads.back();
  }
};

TEST_F(Selection, PrimaryOfTheProgramInFrontNeedsNoCopy) {
  h.desk.clipboard.script_primary("  selected words\n", kEditor);
  const uint64_t sequence = h.desk.clipboard.sequence();
  EXPECT_EQ(capture(), R"({"origin":"selection","text":"  selected words\n","error":null})");
  EXPECT_TRUE(h.desk.input.sent().empty());
  // An unchanged sequence rules out a copy followed by a restore, which would leave the same text.
  EXPECT_EQ(h.desk.clipboard.sequence(), sequence);
  EXPECT_EQ(source_pid(), std::optional<uint32_t>(kEditor));
}

TEST_F(Selection, CopiedTextReachesThePopupAndTheClipboardIsPutBack) {
  copy = " copied\n";
  // PRIMARY left over from another program, or blank, is not taken.
  for (auto primary : {std::pair<std::string, uint32_t>{"stale", 555}, {" \n", kEditor}}) {
    h.desk.clipboard.script_primary(primary.first, primary.second);
    EXPECT_EQ(capture(), R"({"origin":"selection","text":" copied\n","error":null})");
    EXPECT_EQ(h.desk.clipboard.text(), "user's text");
  }
  // One copy per round: both the text owned by process 555 and the blank one owned by the editor
  // were passed over.
  EXPECT_EQ(copies, 2);
  // The copy and the restore fall within the program's own mark.
  EXPECT_TRUE(clipboard_change_is_own(h.app));
  // The mark wears off with time, so a copy the user makes later counts as theirs again.
  h.desk.clock.advance(1500ms);
  EXPECT_FALSE(clipboard_change_is_own(h.app));
}

TEST_F(Selection, NothingOrBlankCopied) {
  // Nothing selected: the clipboard never changes and is left alone.
  const auto before = h.desk.clock.slept();
  EXPECT_EQ(capture(), R"({"origin":"selection","text":null,"error":"no_selection"})");
  // With no change to wait for, the capture has to give up by itself, within 465 ms on the
  // scripted clock.
  EXPECT_LE(h.desk.clock.slept() - before, 465ms);
  EXPECT_TRUE(h.desk.clipboard.writes().empty());

  // Unlike the case above, the clipboard did change here, so the user's text has to be put back
  // even though the capture ends in an error.
  copy = " \t\n";
  EXPECT_EQ(capture(), R"({"origin":"selection","text":null,"error":"no_selection"})");
  EXPECT_EQ(h.desk.clipboard.text(), "user's text");
}

TEST_F(Selection, ClipboardWithoutTextKeepsTheCopy) {
  // An image gives no text to restore. The copied text therefore stays, and the program writes
  // nothing itself.
  h.desk.clipboard.script_image(platform::RgbaImage{1, 1, {0, 0, 0, 255}});
  copy = "copied";
  EXPECT_EQ(capture(), R"({"origin":"selection","text":"copied","error":null})");
  EXPECT_EQ(h.desk.clipboard.text(), "copied");
  EXPECT_TRUE(h.desk.clipboard.writes().empty());
}

TEST_F(Selection, WaitsForTheShortcutKeysToComeUpBeforeCopying) {
  copy = "copied";
  for (KeyName k : {KeyName::Digit1, KeyName::ShiftLeft, KeyName::Control})
    h.desk.input.script_key_down(k, true);
  h.desk.clock.at(300ms, [&] {
    for (KeyName k : {KeyName::Digit1, KeyName::ShiftLeft, KeyName::Control})
      h.desk.input.script_key_down(k, false);
  });
  const auto start = h.desk.clock.now();
  std::optional<Clock::Monotonic> sent_at;
  // Notes when the keys went out and answers as the editor does, so the wait before the copy can
  // be measured apart from the wait after it.
  h.desk.input.on_keys([&](const std::vector<KeyStroke>&) {
    sent_at = h.desk.clock.now();
    h.desk.clock.at(60ms, [&] { h.desk.clipboard.script_text("copied"); });
  });
  EXPECT_EQ(capture(), R"({"origin":"selection","text":"copied","error":null})");
  ASSERT_TRUE(sent_at);
  EXPECT_GE(*sent_at - start, 300ms);
  // The 20 ms on top leave room for the step at which the keys are polled.
  EXPECT_LT(*sent_at - start, 320ms);
  // Nothing was held any more: a plain Ctrl+C.
  EXPECT_EQ(h.desk.input.sent().back().size(), 4u);

  // Keys that never come up are waited for 2 s at most.
  h.desk.input.script_key_down(KeyName::ShiftRight, true);
  const auto second = h.desk.clock.now();
  capture();
  ASSERT_TRUE(sent_at);
  // `sent_at` still holds the first capture's time if no keys were sent now. The difference would
  // then be negative and fail here, which the assertion above cannot notice.
  EXPECT_GE(*sent_at - second, 2000ms);
  EXPECT_LT(*sent_at - second, 2020ms);
  // The key still held is let go first; otherwise the program would receive Ctrl+Shift+C, not a
  // copy.
  EXPECT_EQ(h.desk.input.sent().back().front(), (KeyStroke{KeyName::ShiftRight, false}));
}

TEST_F(Selection, NoCopyKeysReachATerminalOrAProgramThatCannotBeTold) {
  copy = "copied";
  struct Case {
    const char* what;
    std::optional<uint32_t> pid;  // none: no window in front
    Result<bool> terminal;
  };
  // Doubt counts as a terminal: if the descriptors cannot be read or the process is unknown (0),
  // no keys are sent, since Ctrl+C in a terminal interrupts the running program.
  const Case cases[] = {
      {"a terminal", kEditor, true},
      {"descriptors that cannot be read", kEditor, err("cannot read the descriptors")},
      {"a window whose process is unknown", 0u, false},
      {"no window in front", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.pid) {
      foreground(77, *c.pid);
    } else {
      h.desk.windows.script_foreground(std::nullopt);
    }
    h.desk.processes.script_pseudo_terminal(kEditor, c.terminal);
    // With PRIMARY empty a copy would be the one way left to get a text, so "no_selection" shows
    // that it was not tried.
    h.desk.clipboard.script_primary(std::nullopt, std::nullopt);
    EXPECT_EQ(capture(), R"({"origin":"selection","text":null,"error":"no_selection"})");
    EXPECT_TRUE(h.desk.input.sent().empty());
    EXPECT_TRUE(h.desk.clipboard.writes().empty());
    EXPECT_EQ(h.desk.clipboard.text(), "user's text");
  }
  // The terminal's own PRIMARY is still read.
  foreground(77, kEditor);
  h.desk.processes.script_pseudo_terminal(kEditor, true);
  h.desk.clipboard.script_primary("ls -l", kEditor);
  EXPECT_EQ(capture(), R"({"origin":"selection","text":"ls -l","error":null})");
  EXPECT_TRUE(h.desk.input.sent().empty());
}

// The text in the program's own window is captured like any other, but the program is not recorded
// as the source.
TEST_F(Selection, OurOwnWindowInFrontGivesNoSource) {
  foreground(78, h.desk.processes.own_pid());
  h.desk.clipboard.script_primary("in our window", h.desk.processes.own_pid());
  EXPECT_EQ(capture(), R"({"origin":"selection","text":"in our window","error":null})");
  EXPECT_EQ(source_pid(), std::nullopt);
}

// If the captures overlapped, the second could save "copied" as the user's text and put that back
// last. The restore must therefore end with the text from before both.
TEST_F(Selection, OverlappingCapturesDoNotLoseTheUsersClipboard) {
  copy = "copied";
  // Two presses in quick succession, each on a thread of its own.
  for (int round = 0; round < 10; ++round) {
    // A new text each round, so a restore of an earlier round's text is noticed too.
    h.desk.clipboard.script_text("user's text " + std::to_string(round));
    std::thread first([&] { capture_selection(h.app); });
    std::thread second([&] { capture_selection(h.app); });
    first.join();
    second.join();
    ASSERT_EQ(h.desk.clipboard.text(), "user's text " + std::to_string(round));
  }
  for (const auto& payload : shown())
    EXPECT_EQ(payload, R"({"origin":"selection","text":"copied","error":null})");
}

// The tray item and the shortcut each queue a thread of their own, and neither request is dropped:
// two runs give two payloads, unlike a screen capture requested twice.
TEST_F(Selection, TriggersStartACaptureThread) {
  copy = "copied";
  h.shell.memory_tray("main-tray")->click_item("translate-selection");
  h.shell.memory_shortcuts()->press(app::kTranslateSelectionShortcut);
  EXPECT_EQ(run("selection-capture"), 2u);
  EXPECT_EQ(shown().size(), 2u);
}

}  // namespace
}  // namespace sv::capture

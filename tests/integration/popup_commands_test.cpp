// The popup commands as the popup view invokes them.

#include <gtest/gtest.h>

#include <algorithm>

#include "capture/clipboard_access.hpp"
#include "capture/foreground_app.hpp"
#include "capture/popup_commands.hpp"
#include "capture/popup_window.hpp"
#include "integration/popup_fixture.hpp"

namespace sv::capture {
namespace {

using namespace std::chrono_literals;
using platform::KeyName;
using platform::KeyStroke;
using testing::PopupTest;

// Invokes the popup commands by name and checks their replies, the recorded window operations and
// the shared popup state. The replace tests also drive a worker thread: the fixture turns the
// event loop until the command has spawned it, runs it by hand, then turns the loop again until
// the reply is in. Time is virtual, so pauses can be compared as exact sums.
const std::vector<KeyStroke> kCtrlV{
    {KeyName::Control, true}, {KeyName::V, true}, {KeyName::V, false}, {KeyName::Control, false}};

TEST_F(PopupTest, TakePendingOnce) {
  show_popup(h.app, {PopupOrigin::Clipboard, "word", std::nullopt}, std::nullopt);
  EXPECT_EQ(dump_compact(h.call("popup_take_pending")),
            R"({"origin":"clipboard","text":"word","error":null})");
  EXPECT_EQ(h.call("popup_take_pending"), Json(nullptr));
  show_popup(h.app, {PopupOrigin::Clipboard, "word", std::nullopt}, std::nullopt);
  // Presenting uses up the pending content too, so the take below gets null although the view
  // never asked for it.
  h.call("popup_present");
  EXPECT_TRUE(popup->visible());
  EXPECT_EQ(h.call("popup_take_pending"), Json(nullptr));
}

TEST_F(PopupTest, PinningDecidesTheEscapeGrab) {
  struct Case {
    bool visible;
    bool pinned;
    bool grabbed;
  };
  // The last two cases are both unpinned: the grab needs a popup that is visible as well, so a
  // hidden one leaves Escape to other programs.
  for (const Case c : {Case{true, true, false}, Case{true, false, true}, Case{false, false, false}}) {
    SCOPED_TRACE(::testing::Message() << "visible " << c.visible << " pinned " << c.pinned);
    // The flag is set directly, without showing the window, so the empty operation list after the
    // loop proves that pinning itself does nothing to the window.
    state().visible.store(c.visible);
    h.call("popup_set_pinned", {{"pinned", c.pinned}});
    EXPECT_EQ(state().pinned.load(), c.pinned);
    EXPECT_EQ(escape_grabbed(), c.grabbed);
  }
  EXPECT_TRUE(popup->operations().empty());
  EXPECT_NE(h.fail("popup_set_pinned", {{"pinned", "yes"}}).find("pinned"), std::string::npos);
}

TEST_F(PopupTest, CopyIsMarkedAsTheProgramsOwn) {
  h.call("popup_copy", {{"text", ""}});
  EXPECT_EQ(h.desk.clipboard.text(), "");
  EXPECT_TRUE(clipboard_change_is_own(h.app));
  // The mark holds for less than 500 ms: at 499 ms the change still counts as own, one millisecond
  // later it does not.
  h.desk.clock.advance(499ms);
  EXPECT_TRUE(clipboard_change_is_own(h.app));
  h.desk.clock.advance(1ms);
  EXPECT_FALSE(clipboard_change_is_own(h.app));

  // A wall clock set back a day does not stretch the mark.
  h.call("popup_copy", {{"text", "result"}});
  h.desk.clock.set_wall(h.desk.clock.wall_now() - 24h);
  h.desk.clock.advance(500ms);
  EXPECT_FALSE(clipboard_change_is_own(h.app));
  EXPECT_EQ(h.desk.clipboard.text(), "result");
}

TEST_F(PopupTest, ExpandHandsTheTextToTheMainWindow) {
  present_popup(h.app);
  auto main = h.window("main");
  // Scripted state, not a recorded operation: the list checked below starts with the command's own
  // "show".
  main->set_minimized(true);
  h.call("popup_expand", {{"text", "line \"one\"\n"}});
  EXPECT_FALSE(popup->visible());
  EXPECT_EQ(popup->events_named("popup-hidden").size(), 1u);
  EXPECT_EQ(main->operations(), (std::vector<std::string>{"show", "unminimize", "focus"}));
  EXPECT_FALSE(main->minimized());
  auto opened = main->events_named("open-translation");
  ASSERT_EQ(opened.size(), 1u);
  // The payload is JSON text, so the quotes and the line break arrive escaped inside a quoted
  // string.
  EXPECT_EQ(opened[0].payload, R"("line \"one\"\n")");
}

struct Replace : PopupTest {
  // Invokes popup_replace from the popup and runs its worker thread.
  platform::memory::PendingReply replace(const std::string& text) {
    // The list of spawned names keeps growing, so a second replace in the same test has to look
    // for a higher count; the name alone would match the earlier worker.
    auto workers = [&] {
      auto names = h.desk.system.spawned_names();
      return std::count(names.begin(), names.end(), "popup-replace");
    };
    const auto before = workers();
    // A command that answers without starting a worker ends the wait below through reply.done().
    auto reply = h.shell.invoke("popup", "popup_replace", {{"text", text}});
    // The command runs on the run time, whose window work comes through the loop.
    h.shell.memory_loop().run_until([&] { return workers() > before || reply.done(); });
    run("popup-replace");
    EXPECT_TRUE(reply.wait(h.shell.memory_loop()));
    return reply;
  }
  // The content came from the editor (window 77, pid 900).
  void from_editor() {
    // Window 77 has to be in front before the lookup that follows, which is made for its side
    // effect: it records the window that a later replace brings forward.
    foreground(77, 900);
    (void)foreground_process_id(h.app);
    show_popup(h.app, {PopupOrigin::Selection, "source", std::nullopt}, 900u);
    present_popup(h.app);
  }
};

TEST_F(Replace, PastesIntoTheSourceWindowAndRestoresTheClipboard) {
  from_editor();
  h.desk.clipboard.script_text("user's text");
  std::vector<std::string> pasted;
  // The clipboard is sampled at the moment of the keystroke, because by the time the reply arrives
  // the user's text is back on it.
  h.desk.input.on_keys([&](const std::vector<KeyStroke>& keys) {
    if (keys == kCtrlV) pasted.push_back(*h.desk.clipboard.text());
  });
  const auto before = h.desk.clock.slept();
  auto reply = replace("new\nlines");
  EXPECT_TRUE(reply.ok()) << reply.json();
  EXPECT_EQ(reply.json(), "null");
  EXPECT_FALSE(popup->visible());
  EXPECT_EQ(h.desk.windows.activations(), (std::vector<platform::NativeWindowId>{77}));
  EXPECT_EQ(pasted, (std::vector<std::string>{"new\nlines"}));
  EXPECT_EQ(h.desk.clipboard.writes(), (std::vector<std::string>{"new\nlines", "user's text"}));
  // 220 ms pass before the paste and 350 ms after it, before the old text returns: 570 ms in all.
  EXPECT_EQ(h.desk.clock.slept() - before, 220ms + 350ms);
  // Restoring the user's text is a clipboard change as well, and it must still count as the
  // program's own.
  EXPECT_TRUE(clipboard_change_is_own(h.app));

  // The same content again goes to the same program.
  replace("again");
  EXPECT_EQ(h.desk.windows.activations().size(), 2u);
}

TEST_F(Replace, SourceUnknownOrNotTheWindowInFront) {
  // The recorded window belongs to another program: nothing comes forward,
  // the pause stays.
  from_editor();
  // The next lookup records window 78 of pid 901 while the content still names pid 900, so the two
  // no longer agree.
  foreground(78, 901);
  (void)foreground_process_id(h.app);
  auto before = h.desk.clock.slept();
  replace("x");
  EXPECT_TRUE(h.desk.windows.activations().empty());
  EXPECT_EQ(h.desk.clock.slept() - before, 570ms);

  // Our own content: no pause before the paste.
  show_popup(h.app, {PopupOrigin::Clipboard, "ours", std::nullopt}, std::nullopt);
  before = h.desk.clock.slept();
  replace("y");
  EXPECT_EQ(h.desk.clock.slept() - before, 350ms);
  EXPECT_EQ(h.desk.input.sent().back(), kCtrlV);
}

TEST_F(Replace, ClipboardWithoutTextKeepsTheReplacement) {
  from_editor();
  // An image leaves no earlier text to put back, so the replacement stays on the clipboard.
  h.desk.clipboard.script_image(platform::RgbaImage{1, 1, {0, 0, 0, 255}});
  EXPECT_TRUE(replace("replacement").ok());
  EXPECT_EQ(h.desk.clipboard.text(), "replacement");
}

TEST_F(Replace, NothingIsPastedIntoATerminal) {
  // The source is a terminal, or the window in front is.
  for (uint32_t terminal : {900u, 901u}) {
    SCOPED_TRACE(terminal);
    from_editor();
    // Window 77 now belongs to pid 901 while the content's source stays 900. Each round marks one
    // of the two as a terminal, so either one has to be enough for the refusal.
    foreground(77, 901);
    h.desk.clipboard.script_text("user's text");
    h.desk.processes.script_pseudo_terminal(terminal, true);
    auto reply = replace("x");
    EXPECT_FALSE(reply.ok());
    EXPECT_NE(reply.json().find("terminal"), std::string::npos) << reply.json();
    EXPECT_TRUE(h.desk.input.sent().empty());
    // The refusal comes before the clipboard is touched, so the user's text needs no restoring.
    EXPECT_TRUE(h.desk.clipboard.writes().empty());
    h.desk.processes.script_pseudo_terminal(terminal, false);
  }
}

TEST_F(Replace, NoKeySynthesisIsReportedNotClaimedAsDone) {
  from_editor();
  h.desk.clipboard.script_text("user's text");
  h.desk.input.script_key_synthesis(false);
  auto reply = replace("x");
  EXPECT_FALSE(reply.ok());
  EXPECT_EQ(reply.json(), R"("no_permission")");
  // Missing key synthesis is noticed before the replacement is written, though the popup has been
  // hidden by then.
  EXPECT_TRUE(h.desk.clipboard.writes().empty());
  EXPECT_FALSE(popup->visible());
}

}  // namespace
}  // namespace sv::capture

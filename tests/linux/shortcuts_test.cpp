// Global shortcuts as X11 key grabs, pressed with xdotool (XTest) as a user
// would: the main-row digit with Shift and Ctrl, in every lock state, one
// press however long the chord is held, and a combination another program
// holds reported as an error.

#include "platform/linux/x11_shortcuts.hpp"

#include <gtest/gtest.h>

#include "linux/desktop_fixture.hpp"

// After gtest: Xlib's macros clash with its names.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef Status
#undef None
#undef Bool

namespace sv::platform::linux_desktop {
namespace {

using test::pump_until;
using test::run_command;

// Presses real key combinations and checks what X11Shortcuts reports through its callback, which
// appends to a Seen record. Each test starts with a fresh X11Shortcuts and an empty record, and
// registers a combination before pressing it. Tests pump the GTK loop until enough presses are
// recorded, or for a fixed time to show that no more come. Lock keys are state of the whole X
// server, so the test that switches them on also switches them off.
struct Seen {
  std::vector<std::pair<Shortcut, ShortcutState>> events;
  // Adds one for each event where both shortcut and state match, so a press followed by its
  // release counts as 1.
  size_t presses(const Shortcut& s) const {
    size_t n = 0;
    for (const auto& [shortcut, state] : events) n += shortcut == s && state == ShortcutState::Pressed;
    return n;
  }
};

const Shortcut kSelection{kShift | kCtrl, Key::Digit1};
const Shortcut kScreen{kShift | kCtrl, Key::Digit2};
// A grab on the bare key keeps it from other programs while registered, so giving it back matters.
const Shortcut kEscape{0, Key::Escape};

class Shortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = X11Shortcuts::create(test::gtk_loop(), [this](const Shortcut& s, ShortcutState state) {
      seen_.events.emplace_back(s, state);
    });
    ASSERT_TRUE(made.ok()) << made.error();
    shortcuts_ = std::move(made).value();
  }
  // The count runs from the start of the test, so a second press is awaited with n = 2. Returns
  // false after three seconds.
  bool wait_presses(const Shortcut& s, size_t n) {
    return pump_until([&] { return seen_.presses(s) >= n; }, std::chrono::seconds(3));
  }
  // Declared before shortcuts_ and so destroyed after it: the callback writes here for as long as
  // the shortcuts exist.
  Seen seen_;
  std::unique_ptr<X11Shortcuts> shortcuts_;
};

TEST_F(Shortcuts, PressAndReleaseReachTheHandler) {
  ASSERT_TRUE(shortcuts_->register_shortcut(kSelection).ok());
  ASSERT_TRUE(shortcuts_->register_shortcut(kScreen).ok());
  EXPECT_TRUE(shortcuts_->is_registered(kSelection));
  ASSERT_EQ(run_command("xdotool key --clearmodifiers shift+ctrl+1"), 0);
  ASSERT_TRUE(wait_presses(kSelection, 1));
  // The wait above ends at the press; the release is an event of its own and may come later.
  ASSERT_TRUE(pump_until([&] { return seen_.events.size() >= 2; }));
  EXPECT_EQ(seen_.events[0], std::make_pair(kSelection, ShortcutState::Pressed));
  EXPECT_EQ(seen_.events[1], std::make_pair(kSelection, ShortcutState::Released));
  ASSERT_EQ(run_command("xdotool key shift+ctrl+2"), 0);
  ASSERT_TRUE(wait_presses(kScreen, 1));
  // Other combinations of the same key are not ours.
  ASSERT_EQ(run_command("xdotool key ctrl+1 shift+ctrl+alt+1"), 0);
  // The first combination lacks Shift and the second adds Alt, so the count has to stay at 1 after
  // this pause.
  test::pump_for(std::chrono::milliseconds(200));
  EXPECT_EQ(seen_.presses(kSelection), 1u);
}

TEST_F(Shortcuts, LockKeysDoNotHideTheShortcut) {
  ASSERT_TRUE(shortcuts_->register_shortcut(kSelection).ok());
  // X counts the lock keys as modifiers and matches a grab exactly, so with NumLock on the same
  // chord is a different combination to the server.
  ASSERT_EQ(run_command("xdotool key Num_Lock"), 0);
  ASSERT_EQ(run_command("xdotool key shift+ctrl+1"), 0);
  // EXPECT and not ASSERT, so that a failure still reaches the commands that switch the locks off.
  EXPECT_TRUE(wait_presses(kSelection, 1)) << "with NumLock on";
  // Switches NumLock off and CapsLock on, so that each lock is tried by itself.
  ASSERT_EQ(run_command("xdotool key Num_Lock Caps_Lock"), 0);
  ASSERT_EQ(run_command("xdotool key shift+ctrl+1"), 0);
  EXPECT_TRUE(wait_presses(kSelection, 2)) << "with CapsLock on";
  ASSERT_EQ(run_command("xdotool key Caps_Lock"), 0);
}

TEST_F(Shortcuts, AHeldChordIsOnePress) {
  ASSERT_TRUE(shortcuts_->register_shortcut(kSelection).ok());
  // Longer than the auto-repeat delay.
  ASSERT_EQ(run_command("xdotool keydown shift ctrl 1 sleep 1 keyup 1 ctrl shift"), 0);
  ASSERT_TRUE(wait_presses(kSelection, 1));
  test::pump_for(std::chrono::milliseconds(200));
  // Auto-repeat produces further presses during the one-second hold; they must not be reported as
  // new ones.
  EXPECT_EQ(seen_.presses(kSelection), 1u);
  ASSERT_FALSE(seen_.events.empty());
  EXPECT_EQ(seen_.events.back().second, ShortcutState::Released);
}

TEST_F(Shortcuts, EscapeComesAndGoes) {
  ASSERT_TRUE(shortcuts_->register_shortcut(kEscape).ok());
  ASSERT_EQ(run_command("xdotool key Escape"), 0);
  ASSERT_TRUE(wait_presses(kEscape, 1));
  ASSERT_TRUE(shortcuts_->unregister_shortcut(kEscape).ok());
  EXPECT_FALSE(shortcuts_->is_registered(kEscape));
  ASSERT_EQ(run_command("xdotool key Escape"), 0);
  test::pump_for(std::chrono::milliseconds(200));
  // Still the one press from before, so the second Escape was not reported.
  EXPECT_EQ(seen_.presses(kEscape), 1u);
}

TEST_F(Shortcuts, ACombinationAnotherProgramHoldsIsAnError) {
  // Grabs belong to a connection, so a second one stands in for another program.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_TRUE(other);
  XGrabKey(other, XKeysymToKeycode(other, XK_2), ShiftMask | ControlMask, DefaultRootWindow(other), False,
           GrabModeAsync, GrabModeAsync);
  // Waits until the server has handled the grab; without it the request could still sit in the
  // buffer and our registration would win.
  XSync(other, False);
  auto taken = shortcuts_->register_shortcut(kScreen);
  EXPECT_FALSE(taken.ok());
  EXPECT_FALSE(shortcuts_->is_registered(kScreen));
  EXPECT_TRUE(shortcuts_->register_shortcut(kSelection).ok()) << "the other shortcut still registers";
  // Closing the connection makes the server release its grabs.
  XCloseDisplay(other);
  EXPECT_TRUE(shortcuts_->register_shortcut(kScreen).ok()) << "free again once the other program is gone";
}

}  // namespace
}  // namespace sv::platform::linux_desktop

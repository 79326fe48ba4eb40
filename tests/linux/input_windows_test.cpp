// Key synthesis, key state, pointer and the windows of other programs,
// against a GTK program of the tests' own and xdotool.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "linux/desktop_helpers.hpp"
#include "platform/linux/x11_clipboard.hpp"
#include "platform/linux/x11_input.hpp"
#include "platform/linux/x11_selection.hpp"
#include "platform/linux/x11_windows.hpp"

namespace sv::platform::linux_desktop {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::run;
using testing::wait_until;

// Gives each test a fresh connection, key and window access, and a clipboard with its own
// selection thread. A fatal failure in `SetUp` keeps the test body from running, so the bodies use
// the members without checking them.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto x = XConnection::open();
    ASSERT_TRUE(x) << x.error();
    auto shared = std::make_shared<SharedConnection>(std::move(*x));
    input = std::make_unique<X11Input>(shared);
    windows = std::make_unique<X11Windows>(shared);
    auto started = SelectionThread::start();
    ASSERT_TRUE(started);
    selections = std::move(*started);
    // The callback keeps a bare pointer to `windows`, so the clipboard must not outlive it. The
    // member order below sees to that.
    clipboard = std::make_unique<X11Clipboard>(
        *selections, [w = windows.get()] { return w->selection_owner_pid("PRIMARY"); });
  }

  // Starts the text window and waits until it is in front.
  std::unique_ptr<Child> open_text_window(const std::string& mode, const std::string& title,
                                          const std::string& text) {
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus for a throw-away window
    std::vector<std::string> args{SV_TEXT_WINDOW};
    if (!mode.empty()) args.push_back(mode);
    args.push_back(title);
    args.push_back(text);
    auto child = std::make_unique<Child>(args, true);
    EXPECT_TRUE(child->ready());
    // The ready line comes from the program itself; the foreground window is asked for separately
    // and may change a little later, hence the polling.
    EXPECT_TRUE(wait_until([&] {
      auto front = windows->foreground_window();
      return front && windows->window_pid(*front) == uint32_t(child->pid());
    })) << "the text window did not come to the front";
    return child;
  }

  // Members are destroyed in reverse order: the clipboard goes first, then the selection thread
  // and the windows it refers to.
  std::unique_ptr<X11Input> input;
  std::unique_ptr<X11Windows> windows;
  std::unique_ptr<SelectionThread> selections;
  std::unique_ptr<X11Clipboard> clipboard;
};

TEST_F(DesktopTest, ForegroundWindowItsProcessAndItsPrimarySelection) {
  auto app = open_text_window("", "Sorvane test window", "SELECTED_TEXT_42");
  auto front = windows->foreground_window();
  ASSERT_TRUE(front);
  EXPECT_EQ(windows->window_pid(*front), uint32_t(app->pid()));

  auto all = windows->top_level_windows();
  auto it = std::find_if(all.begin(), all.end(), [&](const TopLevelWindow& w) { return w.id == *front; });
  ASSERT_NE(it, all.end());
  EXPECT_EQ(it->title, "Sorvane test window");
  EXPECT_EQ(it->pid, uint32_t(app->pid()));
  EXPECT_TRUE(it->visible);

  // The entry's selection is PRIMARY, owned by the same process.
  EXPECT_TRUE(wait_until([&] { return clipboard->primary_owner_pid() == uint32_t(app->pid()); }));
  EXPECT_EQ(clipboard->read_primary(), "SELECTED_TEXT_42");
}

// The window belongs to this process but claims pid 1. Whether its machine name is foreign or our
// own, the answer must be the pid the server knows for the connection.
TEST_F(DesktopTest, WindowPidIsTheServersWordBeforeTheWindowsOwnClaim) {
  auto x = XConnection::open();
  ASSERT_TRUE(x);
  Display* d = (*x)->display();
  ::Window w = XCreateSimpleWindow(d, (*x)->root(), 0, 0, 10, 10, 0, 0, 0);
  // Xlib takes format 32 property data as an array of long, even where long has 64 bits.
  long claimed = 1;  // a client may write anything there
  XChangeProperty(d, w, (*x)->atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&claimed), 1);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  for (std::string machine : {std::string("another-host.example"), std::string(host)}) {
    SCOPED_TRACE(machine);
    XChangeProperty(d, w, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(machine.data()), int(machine.size()));
    // `windows` asks over another connection, so the server must have handled these requests
    // first.
    XSync(d, False);
    // The server knows the real client: this test process.
    EXPECT_EQ(windows->window_pid(w), uint32_t(getpid()));
  }
}

TEST_F(DesktopTest, SynthesizedCopyReachesTheFocusedField) {
  // The text view does not put its selection on PRIMARY.
  auto app = open_text_window("--view", "Sorvane copy test", "Chào buổi sáng");
  EXPECT_NE(clipboard->primary_owner_pid(), std::optional<uint32_t>(uint32_t(app->pid())));
  // Taken before the keys are sent, or a quick copy could already be counted in it and the wait
  // would see no change.
  uint64_t before = clipboard->sequence();
  // Control goes down first and comes up last, so the C is pressed and released as part of the
  // shortcut.
  input->send_keys(
      {{KeyName::Control, true}, {KeyName::C, true}, {KeyName::C, false}, {KeyName::Control, false}});
  ASSERT_TRUE(wait_until([&] { return clipboard->sequence() != before; }, 2000ms));
  auto copied = clipboard->read_text();
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(*copied, "Chào buổi sáng");
  // The synthesized Control must not stay pressed, or it would alter the keys that come after.
  EXPECT_FALSE(input->is_key_down(KeyName::Control));
}

TEST_F(DesktopTest, ActivatingBringsAWindowBack) {
  auto first = open_text_window("", "first window", "one");
  auto first_id = windows->foreground_window();
  ASSERT_TRUE(first_id);
  // Kept alive to the end, so the first window can come forward only by being activated, not
  // because the second one closed.
  auto second = open_text_window("", "second window", "two");
  ASSERT_NE(windows->foreground_window(), first_id);

  ASSERT_TRUE(windows->activate_window(*first_id));
  EXPECT_TRUE(wait_until([&] { return windows->foreground_window() == first_id; }));
  EXPECT_FALSE(windows->activate_window(0x7ffffff0));  // no such window
}

// xdotool is a separate client and has exited by the time of each check, so the state read here is
// the server's, not something this process remembers sending.
TEST_F(DesktopTest, KeysPointerAndButtonsAsTheServerSeesThem) {
  struct Case {
    const char* key;
    KeyName name;
  } cases[] = {{"shift", KeyName::ShiftLeft}, {"ctrl", KeyName::Control}, {"1", KeyName::Digit1},
               {"Escape", KeyName::Escape},   {"alt", KeyName::Alt},      {"super", KeyName::SuperLeft}};
  for (const Case& c : cases) {
    run({"xdotool", "keydown", c.key});
    EXPECT_TRUE(input->is_key_down(c.name)) << c.key;
    run({"xdotool", "keyup", c.key});
    EXPECT_FALSE(input->is_key_down(c.name)) << c.key;
  }

  run({"xdotool", "mousemove", "321", "123"});
  auto at = input->pointer_position();
  ASSERT_TRUE(at);
  EXPECT_EQ(at->x, 321);
  EXPECT_EQ(at->y, 123);

  run({"xdotool", "mousedown", "3"});
  // X button 3 is the right one. Comparing the whole mask also shows that no other button is
  // reported.
  EXPECT_EQ(input->mouse_buttons(), uint32_t(kRightButton));
  run({"xdotool", "mouseup", "3"});
  EXPECT_EQ(input->mouse_buttons(), 0u);
  run({"xdotool", "key", "Escape"});  // closes the menu the window manager opens on a right click

  // The input just sent restarts the idle count, so it must be far below the 5 seconds allowed.
  auto idle = input->idle_time();
  ASSERT_TRUE(idle) << idle.error();
  EXPECT_LT(*idle, 5000ms);
}

}  // namespace
}  // namespace sv::platform::linux_desktop

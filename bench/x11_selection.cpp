// What the shortcut's selection path costs on the desktop side, under a
// real X server (run it inside tests/with-desktop):
//   - reading PRIMARY that another program owns, with its owner's pid and
//     the foreground window's pid (the path without a copy);
//   - reading the clipboard that another program owns;
//   - a synthesized Ctrl+C until the clipboard's owner changes, when the
//     tests' text window is given as the first argument.
// Prints the median and the 95th percentile of 50 rounds each.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"

#include "platform/linux/x11_clipboard.hpp"
#include "platform/linux/x11_input.hpp"
#include "platform/linux/x11_selection.hpp"
#include "platform/linux/x11_windows.hpp"

using sv::bench::spawn;
using sv::bench::stop;

namespace {

using namespace sv::platform;
using namespace sv::platform::linux_desktop;
using Clock = std::chrono::steady_clock;

template <class F>
void measure(const char* what, F&& round) {
  std::vector<double> ms;
  for (int i = 0; i < 50; ++i) {
    auto start = Clock::now();
    if (!round()) {
      std::printf("%-40s failed\n", what);
      return;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-40s p50 %7.3f ms   p95 %7.3f ms\n", what, ms[ms.size() / 2], ms[ms.size() * 95 / 100]);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("NO_AT_BRIDGE", "1", 1);
  auto x = XConnection::open();
  auto selections = SelectionThread::start();
  if (!x || !selections) {
    std::fprintf(stderr, "needs an X display\n");
    return 1;
  }
  auto shared = std::make_shared<SharedConnection>(std::move(*x));
  X11Input input(shared);
  X11Windows windows(shared);
  X11Clipboard clipboard(**selections, [&] { return windows.selection_owner_pid("PRIMARY"); });

  std::ofstream("/tmp/sv-bench-text") << "Một đoạn văn bản được chọn để dịch";
  pid_t primary = spawn({"xclip", "-quiet", "-selection", "primary", "-i", "/tmp/sv-bench-text"});
  pid_t board = spawn({"xclip", "-quiet", "-selection", "clipboard", "-i", "/tmp/sv-bench-text"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  measure("PRIMARY: owner pid, foreground, text", [&] {
    auto front = windows.foreground_window();
    if (front) (void)windows.window_pid(*front);
    return clipboard.primary_owner_pid().has_value() && clipboard.read_primary().has_value();
  });
  measure("clipboard text of another program", [&] { return clipboard.read_text().ok(); });

  if (argc > 1) {
    pid_t app = spawn({argv[1], "--view", "bench window", "Chào buổi sáng"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    measure("Ctrl+C until the clipboard changes", [&] {
      uint64_t before = clipboard.sequence();
      input.send_keys(
          {{KeyName::Control, true}, {KeyName::C, true}, {KeyName::C, false}, {KeyName::Control, false}});
      auto end = Clock::now() + std::chrono::seconds(2);
      while (clipboard.sequence() == before && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      return clipboard.sequence() != before;
    });
    stop(app);
  }
  stop(primary);
  stop(board);
  return 0;
}

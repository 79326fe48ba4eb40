// The whole program on a real X server (run it inside tests/with-desktop):
// from a synthesized Shift+Ctrl+1 over a selection that the focused program
// owns as PRIMARY until the popup is mapped next to the pointer (the page
// asked for it, or the presentation fallback did). Prints the median and the
// 95th percentile of 50 presses. Given the fake cloud service as well, it
// also times the press until the first streamed piece is painted in the
// popup (dark text pixels appear in its result area).
//   bench_popup_shortcut SORVANE TEXT_WINDOW [FAKE_CLOUD]

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "x_windows.hpp"

using sv::bench::find_window;
using sv::bench::ms_since;
using sv::bench::Place;
using sv::bench::place_of;
using sv::bench::report;
using sv::bench::run;
using sv::bench::spawn;
using sv::bench::stop;
using sv::bench::write_settings;

namespace {

using Clock = sv::bench::Steady;

void keys(Display* d, std::initializer_list<KeySym> syms, bool down) {
  for (KeySym s : syms) XTestFakeKeyEvent(d, XKeysymToKeycode(d, s), down, CurrentTime);
  XSync(d, False);
}

// Dark pixels in the popup's result area (below its header and language
// line): the streamed text, once it is painted.
int text_pixels(Display* d, Window w) {
  XImage* image = XGetImage(d, w, 14, 64, 372, 60, AllPlanes, ZPixmap);
  if (!image) return 0;
  int dark = 0;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const unsigned r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      if (r + g + b < 300) ++dark;
    }
  }
  XDestroyImage(image);
  return dark;
}

// Starts the fake cloud service and points the program at it.
pid_t start_cloud(const char* path) {
  int out[2];
  if (pipe(out) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string arg0 = path, gap = "--gap-ms", zero = "0";
  char* argv[] = {arg0.data(), gap.data(), zero.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string url;
  char c;
  while (rc == 0 && read(out[0], &c, 1) == 1 && c != '\n') url += c;
  close(out[0]);
  if (rc != 0 || url.empty()) return 0;
  setenv("SV_SERVER_URL", url.c_str(), 1);
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_popup_shortcut SORVANE TEXT_WINDOW [FAKE_CLOUD]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "needs an X display\n");
    return 1;
  }
  // Onboarding done, so the main window stays hidden.
  write_settings(R"({"onboarding_done": true})");
  pid_t cloud = argc > 3 ? start_cloud(argv[3]) : 0;
  if (argc > 3 && !cloud) {
    std::fprintf(stderr, "the fake cloud service did not start\n");
    return 1;
  }
  pid_t text = spawn({argv[2], "bench", "Một đoạn văn bản được chọn để dịch"});
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  pid_t app = spawn({argv[1]});
  std::this_thread::sleep_for(std::chrono::seconds(4));
  // SV_BENCH_MEASURE: a command given the program's pid, run before the
  // presses and again 10 s after the last (what the presses leave behind).
  const char* measure = std::getenv("SV_BENCH_MEASURE");
  if (measure) {
    std::this_thread::sleep_for(std::chrono::seconds(6));
    std::fflush(stdout);
    (void)std::system((std::string(measure) + " " + std::to_string(app)).c_str());
  }

  std::vector<double> mapped, painted;
  Window popup = 0;
  // SV_BENCH_PRESSES: how many presses, the first one not counted (51).
  const int presses = std::getenv("SV_BENCH_PRESSES") ? std::atoi(std::getenv("SV_BENCH_PRESSES")) : 51;
  for (int i = 0; i < presses; ++i) {
    const int px = 300 + (i % 2) * 200, py = 300 + (i % 3) * 50;
    run({"xdotool", "search", "--name", "^bench$", "windowactivate", "--sync"});
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, px, py);
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = Clock::now();
    keys(d, {XK_Shift_L, XK_Control_L, XK_1}, true);
    keys(d, {XK_1, XK_Control_L, XK_Shift_L}, false);
    std::optional<double> t_mapped;
    while (ms_since(start) < 3000 && !t_mapped) {
      if (!popup) popup = find_window(d, DefaultRootWindow(d), app, 400, 252);
      if (popup) {
        Place p = place_of(d, popup);
        if (p.mapped && p.x == px + 6 && p.y == py + 10) t_mapped = ms_since(start);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::optional<double> t_painted;
    while (cloud && t_mapped && ms_since(start) < 5000 && !t_painted) {
      if (text_pixels(d, popup) > 40) t_painted = ms_since(start);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The first press also loads what later presses reuse; it is not counted.
    if (i > 0 && t_mapped) mapped.push_back(*t_mapped);
    if (i > 0 && t_painted) painted.push_back(*t_painted);
    if (!t_mapped && popup) {
      const Place p = place_of(d, popup);
      std::printf("press %d: the popup %s at %d,%d, not at %d,%d\n", i, p.mapped ? "shown" : "hidden", p.x,
                  p.y, px + 6, py + 10);
    }
    keys(d, {XK_Escape}, true);
    keys(d, {XK_Escape}, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  report("press to popup mapped", mapped);
  if (cloud) report("press to first piece painted", painted);
  // SV_BENCH_SAMPLES=1: every press's figures, to see where a slow tail comes from.
  if (std::getenv("SV_BENCH_SAMPLES")) {
    for (size_t i = 0; i < mapped.size(); ++i)
      std::printf("press %zu: mapped %.2f ms, painted %.2f ms\n", i + 1, mapped[i],
                  i < painted.size() ? painted[i] : 0.0);
  }
  if (measure) {
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::fflush(stdout);
    (void)std::system((std::string(measure) + " " + std::to_string(app)).c_str());
  }
  stop(app);
  stop(cloud);
  stop(text);
  XCloseDisplay(d);
  return 0;
}

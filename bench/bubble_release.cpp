// The whole program on a real X server (run it inside tests/with-desktop):
// from the release of a synthesized mouse drag over an xterm's text until
// the bubble is mapped, with the bubble's delay set to 0. Prints the median
// and the 95th percentile of 50 drags after one not counted.
//   bench_bubble_release SORVANE

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "x_windows.hpp"

using namespace sv::bench;

namespace {

void button(Display* d, bool down) {
  XTestFakeButtonEvent(d, 1, down, CurrentTime);
  XSync(d, False);
}

void move(Display* d, int x, int y) {
  XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
  XSync(d, False);
}

Window find_named(Display* d, Window w, const char* name) {
  char* got = nullptr;
  if (XFetchName(d, w, &got) && got) {
    const bool same = std::string(got) == name;
    XFree(got);
    if (same) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) found = find_named(d, children[i], name);
  if (children) XFree(children);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_bubble_release SORVANE\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "needs an X display\n");
    return 1;
  }
  write_settings(
      R"({"onboarding_done": true, "prefs": {"source_lang": "auto", "target_lang": "vi", "font_size": 16,)"
      R"( "theme": "system", "bubble_delay": 0}})");
  pid_t term =
      spawn({"xterm", "-T", "bench", "-geometry", "80x6+100+100", "-e", "sh", "-c",
             "printf 'A line of words to select with the mouse, again and again\\n'; exec sleep 1000"});
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  pid_t app = spawn({argv[1]});
  std::this_thread::sleep_for(std::chrono::seconds(4));
  Window text = find_named(d, DefaultRootWindow(d), "bench");
  int tx = 0, ty = 0;
  Window child;
  XTranslateCoordinates(d, text, DefaultRootWindow(d), 0, 0, &tx, &ty, &child);

  std::vector<double> mapped;
  Window bubble = 0;
  for (int i = 0; i < 51; ++i) {
    run({"xdotool", "search", "--name", "^bench$", "windowactivate", "--sync"});
    // Drags of different lengths, so every one selects something new.
    move(d, tx + 3, ty + 6);
    button(d, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    move(d, tx + 3 + (20 + i % 20) * 6, ty + 7);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto start = Steady::now();
    button(d, false);
    std::optional<double> t_mapped;
    while (ms_since(start) < 3000 && !t_mapped) {
      if (!bubble) bubble = find_window(d, DefaultRootWindow(d), app, 124, 46);
      if (bubble && place_of(d, bubble).mapped) t_mapped = ms_since(start);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (i > 0 && t_mapped) mapped.push_back(*t_mapped);
    if (!t_mapped) std::printf("drag %d: no bubble\n", i);
    // A key hides it again.
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Shift_L), True, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Shift_L), False, CurrentTime);
    XSync(d, False);
    for (int w = 0; w < 100 && bubble && place_of(d, bubble).mapped; ++w)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past the quick-press time
  }
  report("release to bubble mapped", mapped);
  stop(app);
  stop(term);
  XCloseDisplay(d);
  return 0;
}

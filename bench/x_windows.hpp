#pragma once
// What the desktop benchmarks look for on the X server: the program's
// windows by size, where they are and whether they show; and how they report.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace sv::bench {

using Steady = std::chrono::steady_clock;

inline std::optional<unsigned long> window_pid(Display* d, Window w) {
  Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) !=
          Success ||
      !data) {
    return std::nullopt;
  }
  unsigned long pid = n ? *reinterpret_cast<unsigned long*>(data) : 0;
  XFree(data);
  return pid;
}

// The program's top-level window of that size, searched in the whole tree.
inline Window find_window(Display* d, Window w, pid_t app, int width, int height) {
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (window_pid(d, children[i]) == static_cast<unsigned long>(app) &&
        XGetWindowAttributes(d, children[i], &a) && a.width == width && a.height == height) {
      found = children[i];
    } else {
      found = find_window(d, children[i], app, width, height);
    }
  }
  if (children) XFree(children);
  return found;
}

struct Place {
  int x = 0, y = 0;
  bool mapped = false;
};

inline Place place_of(Display* d, Window w) {
  XWindowAttributes a;
  Place p;
  if (!XGetWindowAttributes(d, w, &a)) return p;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &p.x, &p.y, &child);
  p.mapped = a.map_state == IsViewable;
  return p;
}

inline double ms_since(Steady::time_point t) {
  return std::chrono::duration<double, std::milli>(Steady::now() - t).count();
}

inline void report(const char* what, std::vector<double> ms) {
  if (ms.empty()) {
    std::printf("%-34s no samples\n", what);
    return;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-34s p50 %7.2f ms   p95 %7.2f ms   (%zu rounds)\n", what, ms[ms.size() / 2],
              ms[ms.size() * 95 / 100], ms.size());
}

// The program's settings file under $XDG_DATA_HOME, before it starts.
inline void write_settings(const std::string& json) {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (!data) return;
  const std::string dir = std::string(data) + "/com.sorvane.app";
  run({"mkdir", "-p", "-m", "700", dir});
  run({"sh", "-c", "printf '%s' '" + json + "' > " + dir + "/settings.json"});
}

}  // namespace sv::bench

// The whole program on a real X server (run it inside tests/with-desktop):
// this benchmark copies a text twice, 200 ms apart, as another program
// (it owns CLIPBOARD and serves the text itself), and times the second copy
// until the popup is mapped. Prints the median and the 95th percentile of 30
// double copies after one not counted.
//   bench_double_copy_popup SORVANE

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "x_windows.hpp"

using namespace sv::bench;

namespace {

// Two X connections split the work on a single thread: owner_display claims the selection and
// answers requests for it, while d synthesizes keys and watches for the popup. The text can be
// fetched only while serve runs, so inside the rounds each wait is a call to serve and not a
// sleep. A round claims once, serves for 200 ms, claims again and then polls for the mapped window
// in short serving slices.
struct Owner {
  Display* d;
  Window w;
  Atom clipboard, utf8, targets;
  std::string text;
};

// Answers the requests for what we own until `until`.
void serve(Owner& o, Steady::time_point until) {
  while (Steady::now() < until) {
    while (XPending(o.d) > 0) {
      XEvent e;
      XNextEvent(o.d, &e);
      if (e.type != SelectionRequest) continue;
      const XSelectionRequestEvent& r = e.xselectionrequest;
      XSelectionEvent reply{};
      reply.type = SelectionNotify;
      reply.requestor = r.requestor;
      reply.selection = r.selection;
      reply.target = r.target;
      reply.time = r.time;
      // None tells the requestor it was refused. A target not handled below keeps it, so the
      // requestor still gets an answer instead of waiting.
      reply.property = None;
      if (r.target == o.utf8 || r.target == XA_STRING) {
        XChangeProperty(o.d, r.requestor, r.property, o.utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(o.text.data()),
                        static_cast<int>(o.text.size()));
        reply.property = r.property;
      } else if (r.target == o.targets) {
        // Format 32 data is passed to Xlib as an array of longs, which Atom matches, so the list
        // goes in as it is on 64-bit too.
        Atom list[] = {o.targets, o.utf8, XA_STRING};
        XChangeProperty(o.d, r.requestor, r.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list), 3);
        reply.property = r.property;
      }
      XSendEvent(o.d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
      XFlush(o.d);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

void copy(Owner& o) {
  XSetSelectionOwner(o.d, o.clipboard, o.w, CurrentTime);
  // Waits until the server has handled the claim.
  XSync(o.d, False);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_double_copy_popup SORVANE\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  Display* owner_display = XOpenDisplay(nullptr);
  if (!d || !owner_display) {
    std::fprintf(stderr, "needs an X display\n");
    return 1;
  }
  write_settings(R"({"onboarding_done": true})");
  pid_t app = spawn({argv[1]});
  std::this_thread::sleep_for(std::chrono::seconds(4));
  Owner o{owner_display,
          XCreateSimpleWindow(owner_display, DefaultRootWindow(owner_display), 0, 0, 1, 1, 0, 0, 0),
          XInternAtom(owner_display, "CLIPBOARD", False),
          XInternAtom(owner_display, "UTF8_STRING", False),
          XInternAtom(owner_display, "TARGETS", False),
          {}};

  std::vector<double> mapped;
  Window popup = 0;
  for (int i = 0; i < 31; ++i) {
    o.text = "Copied twice, round " + std::to_string(i);
    copy(o);
    serve(o, Steady::now() + std::chrono::milliseconds(200));
    // Taken before the claim, so the claim's own round trip is part of the figure.
    const auto start = Steady::now();
    copy(o);
    std::optional<double> t_mapped;
    while (ms_since(start) < 3000 && !t_mapped) {
      // The program may ask for the text before it shows the popup, so requests are answered
      // between polls.
      serve(o, Steady::now() + std::chrono::microseconds(200));
      // Searched for only until found; later rounds reuse the same window.
      if (!popup) popup = find_window(d, DefaultRootWindow(d), app, 400, 252);
      if (popup && place_of(d, popup).mapped) t_mapped = ms_since(start);
    }
    // Round 0 is left out and a round that timed out adds nothing, so 31 rounds give at most 30
    // samples.
    if (i > 0 && t_mapped) mapped.push_back(*t_mapped);
    if (!t_mapped) std::printf("round %d: no popup\n", i);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), True, CurrentTime);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, CurrentTime);
    XSync(d, False);
    // Keeps the text available and sets the next round's first copy well apart from this round's
    // pair.
    serve(o, Steady::now() + std::chrono::milliseconds(700));
  }
  report("second copy to popup mapped", mapped);
  stop(app);
  XCloseDisplay(owner_display);
  XCloseDisplay(d);
  return 0;
}

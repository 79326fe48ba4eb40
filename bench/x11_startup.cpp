// Start-up of the real program on an X server: from exec to the tray icon
// shown in the tray host, to setup's end, and to each page's first command
// (its script has run); then 1000 bridge round trips from the main page,
// one after another: at once, and again once the program has settled
// (SV_BENCH_SETTLE_MS, 1000), then 1000 all at once. Each run is a fresh
// process with a throw-away HOME and the onboarding not done (the main
// window shows).
//
//   tests/with-desktop -- build/release/bench/bench_x11_startup [runs]
//
// With SV_BENCH_PROBE=1 a bare view (bare_view.hpp) joins the main page's
// web process after that, and five series of each are measured in turns.
// SV_BENCH_POLLS=1 prints, per series, how long the loop thread sat in poll.
//
// With SV_BENCH_SNI=1 the benchmark itself answers on the session bus as a
// StatusNotifier watcher, as a desktop panel does, and "tray ready" is the
// moment the indicator registers its item there instead of the XEmbed icon
// shown by the tray host.

#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/setup.hpp"
#include "bare_view.hpp"
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "config/context.hpp"
#include "core/app.hpp"
#include "page_script.hpp"
#include "platform/linux/linux_platform.hpp"
#include "platform/linux/web_window.hpp"

// Last: Xlib's macros clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double ms_since(int64_t t0) { return (now_ns() - t0) / 1e6; }

// Whether a viewable window of this class is anywhere in the tree.
bool has_viewable(Display* d, ::Window w, const char* wanted_class) {
  XClassHint hint{};
  if (XGetClassHint(d, w, &hint)) {
    bool match = hint.res_class && std::string(hint.res_class) == wanted_class;
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    XWindowAttributes attrs{};
    if (match && XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable) return true;
  }
  ::Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &n)) return false;
  bool found = false;
  for (unsigned i = 0; i < n && !found; ++i) found = has_viewable(d, children[i], wanted_class);
  if (children) XFree(children);
  return found;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// With SV_BENCH_POLLS=1, tells on stderr how long the loop thread waited in
// poll during a series and how long it worked: a round trip that waits for
// the web process shows as waiting, one held up by the loop as working.
class LoopWait {
 public:
  LoopWait() {
    if (!std::getenv("SV_BENCH_POLLS")) return;
    original_ = g_main_context_get_poll_func(nullptr);
    waited_ns_ = 0;
    polls_ = 0;
    g_main_context_set_poll_func(nullptr, &LoopWait::poll);
    start_ns_ = now_ns();
  }
  void report() {
    if (!original_) return;
    g_main_context_set_poll_func(nullptr, original_);
    double all = (now_ns() - start_ns_) / 1e6;
    std::fprintf(stderr, "loop: %.1f ms, %.1f of them in poll (%ld polls)\n", all, waited_ns_ / 1e6,
                 static_cast<long>(polls_));
    original_ = nullptr;
  }

 private:
  static gint poll(GPollFD* fds, guint n, gint timeout) {
    int64_t a = now_ns();
    gint r = original_(fds, n, timeout);
    waited_ns_ += now_ns() - a;
    ++polls_;
    return r;
  }
  static inline GPollFunc original_ = nullptr;
  static inline int64_t waited_ns_ = 0;
  static inline int64_t polls_ = 0;
  int64_t start_ns_ = 0;
};

struct Measures {
  double main_ms = -1;
  double platform_ms = -1;
  double setup_start_ms = -1;
  std::atomic<double> tray_ms{-1};
  double setup_ms = -1;
  std::map<std::string, double> first_command_ms;
  double first_ms = -1;
  double sequential_ms = -1;
  double concurrent_ms = -1;
  double turns_ms = -1;  // the main page, in turns with the probe
  double probe_ms = -1;
};

int child(int argc, char** argv) {
  const int64_t t0 = std::strtoll(std::getenv("SV_BENCH_T0"), nullptr, 10);
  Measures m;
  m.main_ms = ms_since(t0);
  auto platform = sv::platform::linux_desktop::create_linux_platform(argc, argv, nullptr);
  if (!platform || !*platform) {
    std::fprintf(stderr, "no platform\n");
    return 1;
  }
  m.platform_ms = ms_since(t0);
  // Started only now: building the platform sets the program's own
  // environment, and a getenv on another thread meanwhile (XOpenDisplay's
  // XAUTHORITY) can read a freed environment and crash, one run in ten.
  // The tray shows long after this.
  std::atomic<bool> stop{false};
  std::thread watcher([&] {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    while (!stop && m.tray_ms < 0) {
      if (has_viewable(d, DefaultRootWindow(d), "main-tray")) m.tray_ms = ms_since(t0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    XCloseDisplay(d);
  });
  auto& shell = (*platform)->shell();
  auto* runtime = new sv::Runtime();
  auto* app = new sv::core::App(shell, (*platform)->desktop(), *runtime);
  auto callbacks = sv::app::make_shell_callbacks(*app);
  auto setup = callbacks.setup;
  callbacks.setup = [&, setup]() {
    m.setup_start_ms = ms_since(t0);
    auto done = setup();
    m.setup_ms = ms_since(t0);
    return done;
  };
  auto command = callbacks.command;
  callbacks.command = [&, command](sv::platform::Invocation& inv) {
    if (!m.first_command_ms.count(inv.window)) m.first_command_ms[inv.window] = ms_since(t0);
    return command(inv);
  };
  if (!shell.build(sv::config::builtin_context(), callbacks)) {
    stop = true;
    watcher.join();
    return 1;
  }

  auto* main = dynamic_cast<sv::platform::linux_desktop::WebWindow*>(shell.window("main").get());
  // Wakes the loop now and then, so the tray watcher's figure is seen.
  guint tick = g_timeout_add(
      20, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto iterate_until = [&](const std::function<bool()>& done) {
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    return done();
  };
  // The time of 1000 round trips one after another, or -1.
  auto series = [&](WebKitWebView* view, const char* invoke) {
    LoopWait wait;
    std::string out;
    sv::bench::run_in_page_text(view, sv::bench::round_trip_series(invoke, 1000).c_str(), &out);
    bool done = iterate_until([&] { return !out.empty(); });
    wait.report();
    if (!done || out == "error") return -1.0;
    return std::atof(out.c_str());
  };
  bool ready = iterate_until(
      [&] { return m.first_command_ms.size() == 3 && (m.tray_ms >= 0 || std::getenv("SV_BENCH_SNI")); });
  if (ready) {
    std::string op_name = std::getenv("SV_BENCH_OP") ? std::getenv("SV_BENCH_OP") : "get_locale";
    webkit_web_view_evaluate_javascript(main->view(), ("window.benchOp = '" + op_name + "';").c_str(), -1,
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
    // At once: the pages are still starting (each renders its view in the
    // one web process), and the first round trips wait for them.
    m.first_ms = series(main->view(), sv::bench::kBridgeInvoke);
    // Settled: what a round trip costs once the program is up.
    const char* settle = std::getenv("SV_BENCH_SETTLE_MS");
    auto settled =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(settle ? std::atoi(settle) : 1000);
    iterate_until([&] { return std::chrono::steady_clock::now() >= settled; });
    // SV_BENCH_INVOKE=bare: the same loop posting to the handler itself,
    // without the bridge's script.
    const char* which = std::getenv("SV_BENCH_INVOKE");
    const char* invoke =
        which && std::string(which) == "bare" ? sv::bench::kBareInvoke : sv::bench::kBridgeInvoke;
    m.sequential_ms = series(main->view(), invoke);
    std::string out;
    sv::bench::run_in_page_text(
        main->view(),
        "const t0 = performance.now();"
        "await Promise.all(Array.from({length: 1000}, () => __SV__.invoke('get_locale')));"
        "return String(performance.now() - t0);",
        &out);
    if (iterate_until([&] { return !out.empty(); }) && out != "error")
      m.concurrent_ms = std::atof(out.c_str());
    if (std::getenv("SV_BENCH_PROBE")) {
      // A bare view in the main page's web process, measured in turns with
      // the main page: the floor in the same process, the same loop and the
      // same moment.
      static bool loaded = false;  // as long as the view
      WebKitWebView* bare = sv::bench::create_bare_view(webkit_web_view_get_settings(main->view()),
                                                        main->view(), nullptr, &loaded);
      std::vector<double> ours, floor;
      for (int turn = 0; turn < 5 && iterate_until([&] { return loaded; }); ++turn) {
        ours.push_back(series(main->view(), invoke));
        floor.push_back(series(bare, sv::bench::kBareInvoke));
      }
      m.turns_ms = median(ours);
      m.probe_ms = median(floor);
    }
  }
  g_source_remove(tick);
  stop = true;
  watcher.join();
  sv::Json out{{"t0_ns", t0},
               {"main_ms", m.main_ms},
               {"platform_ms", m.platform_ms},
               {"setup_start_ms", m.setup_start_ms},
               {"tray_ms", m.tray_ms.load()},
               {"setup_ms", m.setup_ms},
               {"main_page_ms", m.first_command_ms.count("main") ? m.first_command_ms["main"] : -1.0},
               {"all_pages_ms", m.first_command_ms.size() == 3
                                    ? std::max({m.first_command_ms["main"], m.first_command_ms["popup"],
                                                m.first_command_ms["bubble"]})
                                    : -1.0},
               {"roundtrips_first_ms", m.first_ms},
               {"roundtrips_sequential_ms", m.sequential_ms},
               {"roundtrips_concurrent_ms", m.concurrent_ms}};
  if (std::getenv("SV_BENCH_PROBE")) {
    out["roundtrips_in_turns_ms"] = m.turns_ms;
    out["roundtrips_probe_ms"] = m.probe_ms;
  }
  std::printf("%s\n", sv::dump_compact(out).c_str());
  std::fflush(stdout);
  std::_Exit(0);
}

// A StatusNotifier watcher on its own thread: notes when the first item
// registers, in ms since the run's start.
class SniWatcher {
 public:
  SniWatcher() {
    context_ = g_main_context_new();
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
      static const char kXml[] =
          "<node><interface name='org.kde.StatusNotifierWatcher'>"
          "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
          "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
          "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
          "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
          "<property name='ProtocolVersion' type='i' access='read'/>"
          "</interface></node>";
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
      static const GDBusInterfaceVTable vtable{
          +[](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant*,
              GDBusMethodInvocation* call, gpointer self) {
            auto* w = static_cast<SniWatcher*>(self);
            if (std::string(method) == "RegisterStatusNotifierItem" && w->registered_ns_ == 0)
              w->registered_ns_ = now_ns();
            g_dbus_method_invocation_return_value(call, nullptr);
          },
          +[](GDBusConnection*, const char*, const char*, const char*, const char* name, GError**,
              gpointer) -> GVariant* {
            if (std::string(name) == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
            if (std::string(name) == "ProtocolVersion") return g_variant_new_int32(0);
            return g_variant_new_strv(nullptr, 0);
          },
          nullptr,
          {}};
      g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this,
                                        nullptr, nullptr);
      g_bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                   nullptr, nullptr, nullptr);
      while (!stop_) g_main_context_iteration(context_, TRUE);
    });
  }
  ~SniWatcher() {
    stop_ = true;
    g_main_context_wakeup(context_);
    thread_.join();
  }
  // Forgets the last run's registration.
  void reset() { registered_ns_ = 0; }
  double registered_ms(int64_t t0) const { return registered_ns_ ? (registered_ns_ - t0) / 1e6 : -1; }

 private:
  GMainContext* context_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> registered_ns_{0};
};

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("SV_BENCH_CHILD")) return child(argc, argv);
  int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  std::map<std::string, std::vector<double>> figures;
  std::vector<std::string> order;
  std::unique_ptr<SniWatcher> sni;
  if (std::getenv("SV_BENCH_SNI")) {
    sni = std::make_unique<SniWatcher>();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the name is owned
  }
  for (int run = 0; run < runs; ++run) {
    if (sni) sni->reset();
    char pattern[] = "/tmp/sv-bench-XXXXXX";
    std::filesystem::path home = mkdtemp(pattern);
    std::filesystem::create_directories(home / "runtime");
    if (std::getenv("SV_BENCH_HIDDEN")) {
      // The onboarding done: the program starts with every window hidden.
      std::filesystem::create_directories(home / ".local/share/com.sorvane.app");
      FILE* f = std::fopen((home / ".local/share/com.sorvane.app/settings.json").c_str(), "w");
      std::fputs("{\"onboarding_done\": true}", f);
      std::fclose(f);
    }
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    int out[2];
    if (pipe(out) != 0) return 1;
    pid_t pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      setenv("HOME", home.c_str(), 1);
      setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
      setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
      setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
      setenv("XDG_RUNTIME_DIR", (home / "runtime").c_str(), 1);
      setenv("SV_SERVER_URL", "http://127.0.0.1:9", 1);
      setenv("SV_BENCH_CHILD", "1", 1);
      setenv("SV_BENCH_T0", std::to_string(now_ns()).c_str(), 1);
      execl("/proc/self/exe", argv[0], static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[1024];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::filesystem::remove_all(home);
    auto parsed = sv::parse_json_strict(text.substr(0, text.find('\n')));
    if (!parsed) {
      std::fprintf(stderr, "run %d gave no figures (%s %d)\n", run,
                   WIFSIGNALED(status) ? "signal" : "exit status",
                   WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
      continue;
    }
    if (sni) (*parsed)["tray_ms"] = sni->registered_ms((*parsed)["t0_ns"].get<int64_t>());
    parsed->erase("t0_ns");
    for (auto& [key, value] : parsed->items()) {
      if (!figures.count(key)) order.push_back(key);
      figures[key].push_back(value.get<double>());
    }
    std::printf("run %d: %s\n", run, sv::dump_compact(*parsed).c_str());
  }
  std::printf("medians of %d runs:\n", runs);
  for (const auto& key : order) std::printf("  %-26s %8.1f ms\n", key.c_str(), median(figures[key]));
  return 0;
}

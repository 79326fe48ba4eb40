#pragma once
// What the desktop tests share: GTK started once, the GTK loop, pumping it
// until something happens, running script in a page, and one shell built
// from a small test page (WebKit serves a scheme once per process).

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "platform/linux/gtk_loop.hpp"
#include "platform/linux/linux_shell.hpp"
#include "platform/linux/web_window.hpp"

namespace sv::test {

platform::linux_desktop::GtkLoop& gtk_loop();

// Runs the GTK main context until `done` or the time-out; true when done.
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(10));
void pump_for(std::chrono::milliseconds time);

// Runs `body` as an async function in the view's page and gives back
// {"ok": true, "value": …} or {"ok": false, "error": …}.
Json run_in_page(WebKitWebView* view, const std::string& body);

// A loopback HTTP server that answers every request with a small page, so
// that only our own rules can keep a page from reaching it.
class LoopbackPage {
 public:
  LoopbackPage();
  ~LoopbackPage();
  std::string address() const;  // "http://127.0.0.1:<port>/"
  int requests() const { return requests_.load(); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Runs a shell command and gives its exit status (xdotool and the like).
int run_command(const std::string& command);

struct TestShell {
  std::unique_ptr<platform::linux_desktop::LinuxShell> shell;
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> invocations;  // (window, command)
  std::vector<std::pair<std::string, platform::WindowEventKind>> window_events;
  bool prevent_close = true;

  platform::linux_desktop::WebWindow& window(const std::string& label);
  std::vector<std::pair<std::string, std::string>> invocations_seen();
  // Whether that window reported that event since the last clear().
  bool saw(const std::string& label, platform::WindowEventKind kind);
  void clear();
};

// Built on first use, with its three pages loaded.
TestShell& test_shell();

}  // namespace sv::test

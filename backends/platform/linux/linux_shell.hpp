#pragma once
// The application shell on GTK3 and WebKitGTK: the three windows and their
// pages, events to the pages, the tray, the global shortcuts, deep links,
// start at sign-in and the data directory.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/gtk_loop.hpp"
#include "platform/linux/page_server.hpp"
#include "platform/linux/web_window.hpp"
#include "platform/linux/xdg_integration.hpp"
#include "platform/shell.hpp"

namespace sv::platform::linux_desktop {

class CaretRest;
class IndicatorTray;
class X11Shortcuts;

// The deep links of this launch, and those later launches hand over.
class LinuxDeepLinks final : public DeepLinks {
 public:
  explicit LinuxDeepLinks(std::vector<std::string> launch_urls) : launch_urls_(std::move(launch_urls)) {}
  Result<std::vector<std::string>> current_urls() override { return launch_urls_; }
  void listen(std::function<void(const std::string& payload)> listener) override;
  // Loop thread: links from a later launch.
  void deliver(const std::vector<std::string>& urls);

 private:
  std::vector<std::string> launch_urls_;
  std::mutex mu_;
  std::function<void(const std::string&)> listener_;
  std::vector<std::string> waiting_;
};

struct ShellSettings {
  std::vector<std::string> launch_urls;
  bool automation = false;               // WebKitWebDriver drives the views
  std::filesystem::path runtime_dir;     // private: tray icon files
  std::filesystem::path data_dir;        // $XDG_DATA_HOME/<identifier>
  std::filesystem::path autostart_file;  // $XDG_CONFIG_HOME/autostart/<package name>.desktop
  DesktopEntryText entry;                // what our desktop entries say
  // A restart's arguments: this launch's, less its deep links (the first is
  // the program's name).
  std::vector<std::string> restart_args;
  // Lets the next instance take the single-instance socket over.
  std::function<void()> release_instance;
};

class LinuxShell final : public Shell {
 public:
  LinuxShell(GtkLoop& loop, ShellSettings settings);
  ~LinuxShell() override;

  Status build(const config::Context& context, ShellCallbacks callbacks) override;
  int run() override { return loop_.run(); }
  EventLoop& loop() override { return loop_; }
  std::shared_ptr<Window> window(std::string_view label) override;
  std::vector<std::shared_ptr<Window>> windows() override;
  Status emit_all(std::string_view event, std::string_view payload_json) override;
  Status emit_to(std::string_view label, std::string_view event, std::string_view payload_json) override;
  Result<std::shared_ptr<TrayIcon>> create_tray(TrayIconSpec spec) override;
  std::shared_ptr<TrayIcon> tray_by_id(std::string_view id) override;
  Result<GlobalShortcuts*> add_global_shortcuts(ShortcutHandler handler) override;
  DeepLinks& deep_links() override { return deep_links_; }
  Autostart& autostart() override { return autostart_; }
  Result<std::filesystem::path> app_data_dir() override { return settings_.data_dir; }
  Status restart(const std::filesystem::path& executable) override;

  // A later launch without links: the main window comes forward.
  void activate_main_window();
  LinuxDeepLinks& linux_deep_links() { return deep_links_; }
  // The product's name, from the context the shell was built with.
  const std::string& product_name() const { return product_name_; }

 private:
  GtkLoop& loop_;
  ShellSettings settings_;
  InvocationGate gate_;
  WindowServices services_;
  ShellCallbacks callbacks_;
  std::string product_name_;
  std::unique_ptr<PageAssets> assets_;
  std::unique_ptr<CaretRest> caret_rest_;
  std::vector<std::shared_ptr<WebWindow>> windows_;
  std::mutex tray_mu_;
  std::vector<std::shared_ptr<IndicatorTray>> trays_;
  std::unique_ptr<X11Shortcuts> shortcuts_;
  LinuxDeepLinks deep_links_;
  XdgAutostart autostart_;
};

}  // namespace sv::platform::linux_desktop

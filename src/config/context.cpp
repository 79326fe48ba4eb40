#include "config/context.hpp"

#include <algorithm>
#include <utility>

namespace sv::config {
namespace {

// Pages talk to the native side through WebKit script messages, which no
// connect-src governs, so the policy names no bridge origin after "ipc:".
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src ipc:";

WindowConfig main_window() {
  WindowConfig w;
  w.label = "main";
  w.width = 560;
  w.height = 560;
  w.min_width = 460;
  w.min_height = 480;
  w.center = true;
  w.title_bar_style = TitleBarStyle::Overlay;
  w.hidden_title = true;
  return w;
}

// The popup and the bubble: frameless, see-through, above everything, on
// every workspace, out of the taskbar, and never throttled while hidden.
WindowConfig floating_window(std::string label, double width, double height) {
  WindowConfig w;
  w.label = std::move(label);
  w.width = width;
  w.height = height;
  w.focus_on_create = false;
  w.resizable = false;
  w.decorations = false;
  w.transparent = true;
  w.shadow = false;
  w.always_on_top = true;
  w.visible_on_all_workspaces = true;
  w.skip_taskbar = true;
  w.background_throttling = false;
  return w;
}

Context build_context() {
  Context c;
  c.product_name = "Sorvane";
  c.version = SV_VERSION;
  c.identifier = "com.sorvane.app";
  // Worded for the tray, where the program lives on this desktop (the
  // locale files call it "khay hệ thống"); there is no menu bar to name.
  c.description = "Translate any text with one shortcut, from the system tray";
  c.translated_descriptions = {{"vi", "Dịch nhanh mọi đoạn chữ chỉ với một phím tắt, ngay từ khay hệ thống"}};
  c.package_name = "sorvane";

  c.windows.push_back(main_window());
  c.windows.push_back(floating_window("popup", 400, 252));
  WindowConfig bubble = floating_window("bubble", 104, 46);
  // A click on the bubble must leave the keyboard focus where the user was.
  bubble.focusable = false;
  bubble.accept_first_mouse = true;
  c.windows.push_back(std::move(bubble));

  c.csp = kContentSecurityPolicy;
  c.deep_link_schemes = {"sorvane"};
  c.updater = builtin_updater_config();

  auto assets = embedded_assets();
  c.assets.assign(assets.begin(), assets.end());
  for (std::string_view hash : embedded_script_hashes()) c.script_hashes_all_pages.emplace_back(hash);
  return c;
}

}  // namespace

const WindowConfig* Context::window(std::string_view label) const {
  auto it =
      std::find_if(windows.begin(), windows.end(), [&](const WindowConfig& w) { return w.label == label; });
  return it == windows.end() ? nullptr : &*it;
}

const EmbeddedAsset* Context::asset(std::string_view path) const {
  auto it =
      std::find_if(assets.begin(), assets.end(), [&](const EmbeddedAsset& a) { return a.path == path; });
  return it == assets.end() ? nullptr : &*it;
}

const Context& builtin_context() {
  static const Context context = build_context();
  return context;
}

}  // namespace sv::config

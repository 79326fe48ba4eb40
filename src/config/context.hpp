#pragma once
// The built-in configuration of the application: identity, the three
// windows, the content security policy, the deep-link and update settings
// and the embedded front-end files. Constant data, built once.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/embedded_assets.hpp"

namespace sv::config {

enum class TitleBarStyle { Visible, Overlay };

struct WindowConfig {
  std::string label;
  std::string page = "index.html";
  std::string title = "Sorvane";
  double width = 800;  // logical pixels
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool center = false;
  bool visible = false;
  bool focus_on_create = true;  // focused when created
  bool focusable = true;        // can take the keyboard focus at all
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool shadow = true;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  bool background_throttling = true;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // the manifest address(es)
  std::string pubkey;                  // minisign public key file, Base64 of its text
  std::string install_mode = "passive";
  std::string ca_file;                // added to the system's certificates; empty in releases
  long first_check_delay_ms = 30000;  // from start to the first update check
};

// The build's update settings (SV_UPDATE_ENDPOINT, SV_UPDATE_PUBKEY,
// SV_UPDATE_CA_FILE, SV_UPDATE_FIRST_DELAY_MS), alone in their object file so that a test build of
// the program can bring its own.
UpdaterConfig builtin_updater_config();

// A text in one of the interface's languages besides the default one.
struct TranslatedText {
  std::string locale;  // "vi"
  std::string text;
};

struct Context {
  // Identity and package information.
  std::string product_name;  // "Sorvane"
  std::string version;       // "1.0.0"
  std::string identifier;    // "com.sorvane.app"
  // One line on what the program does, as the desktop's menus show it (the
  // Comment of its desktop entries), in English and translated.
  std::string description;
  std::vector<TranslatedText> translated_descriptions;
  std::string package_name;  // "sorvane"

  std::vector<WindowConfig> windows;  // "main", "popup", "bubble", in that order

  std::string csp;  // the content security policy sent with every page

  std::vector<std::string> deep_link_schemes;  // {"sorvane"}
  UpdaterConfig updater;

  std::vector<EmbeddedAsset> assets;
  std::vector<std::string> script_hashes_all_pages;  // "'sha256-…'"

  const WindowConfig* window(std::string_view label) const;
  const EmbeddedAsset* asset(std::string_view path) const;
};

// Built on first use; read-only afterwards.
const Context& builtin_context();

}  // namespace sv::config

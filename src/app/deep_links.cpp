#include "app/deep_links.hpp"

#include <mutex>

#include "app/link_url.hpp"
#include "base/json.hpp"
#include "capture/clipboard_capture.hpp"
#include "capture/screen_capture.hpp"
#include "capture/selection_capture.hpp"
#include "core/app.hpp"
#include "core/commands.hpp"
#include "core/main_window.hpp"

namespace sv::app {

using core::App;
using core::CommandTable;
using core::emit_open_translation;
using core::show_main_window;
namespace {

constexpr std::string_view kScheme = "sorvane";

std::mutex pending_mu;
std::optional<std::string> pending_text;

void show_main_with(App& app, std::string_view event) {
  show_main_window(app);
  (void)app.shell().emit_to("main", event, "null");
}

void act_on(App& app, const LinkUrl& url) {
  std::string action = link_action(url);
  std::optional<std::string> text = link_text(url);
  if (action == "translate") {
    if (text) {
      set_pending_link_text(*text);
      show_main_window(app);
      (void)emit_open_translation(app, *text);
    } else {
      capture::start_selection_capture(app);
    }
  } else if (action == "screen" || action == "ocr") {
    capture::start_screen_capture(app);
  } else if (action == "clipboard") {
    capture::capture_clipboard(app);
  } else if (action == "settings") {
    show_main_with(app, "open-settings");
  } else if (action == "history") {
    show_main_with(app, "open-history");
  } else {
    show_main_window(app);
  }
}

// Links of other schemes are skipped.
void act_on_ours(App& app, const LinkUrl& url) {
  if (url.scheme == kScheme) act_on(app, url);
}

}  // namespace

void set_pending_link_text(std::string text) {
  std::lock_guard lock(pending_mu);
  pending_text = std::move(text);
}

std::optional<std::string> take_pending_link_text() {
  std::lock_guard lock(pending_mu);
  std::optional<std::string> text = std::move(pending_text);
  pending_text.reset();
  return text;
}

void on_deep_link_event(App& app, const std::string& payload) {
  auto parsed = parse_json_strict(payload);
  if (!parsed || !parsed->is_array()) return;
  std::vector<LinkUrl> urls;
  for (const Json& item : *parsed) {
    if (!item.is_string()) return;
    auto url = parse_link_url(item.get_ref<const std::string&>());
    if (!url) return;
    urls.push_back(std::move(url).value());
  }
  for (const LinkUrl& url : urls) act_on_ours(app, url);
}

void handle_deep_links(App& app, const std::vector<std::string>& urls) {
  for (const std::string& text : urls) {
    if (auto url = parse_link_url(text)) act_on_ours(app, *url);
  }
}

void register_link_commands(CommandTable& table) {
  table.add_sync("take_pending_link_text", [](App&, platform::Invocation& inv) {
    auto text = take_pending_link_text();
    if (text)
      inv.reply.resolve(Json(std::move(*text)));
    else
      inv.reply.resolve_null();
  });
}

}  // namespace sv::app

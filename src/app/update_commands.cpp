#include "app/update_commands.hpp"

#include <array>
#include <utility>

#include "app/commands.hpp"
#include "app/tray_menu.hpp"
#include "core/app.hpp"
#include "updater/update_service.hpp"

namespace sv::app {

using core::App;
using core::arg_ok;
using core::Args;
using core::CommandTable;

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kSitePages = {{
    {"home", "https://sorvane.app/"},
    {"privacy", "https://sorvane.app/privacy"},
    {"terms", "https://sorvane.app/terms"},
}};

void open_link(App& app, platform::Invocation& inv) {
  auto page = Args(inv).string("page");
  if (!arg_ok(inv, page)) return;
  auto url = site_page_url(*page);
  if (!url) {
    inv.reply.reject_text("unknown page");
    return;
  }
  // The desktop's default handler, started in the user's own environment.
  auto opened = app.desktop().processes->open_uri(*url);
  if (!opened) {
    inv.reply.reject_text(opened.error());
    return;
  }
  inv.reply.resolve_null();
}

void update_status(App& app, platform::Invocation& inv) {
  auto version = updater::pending_update_version(app);
  if (!version) {
    inv.reply.resolve_null();
    return;
  }
  inv.reply.resolve(updater::update_status_json(*version));
}

void update_install(App& app, platform::Invocation& inv) {
  auto installed = install_update(app);
  if (!installed) {
    inv.reply.reject_text(installed.error());
    return;
  }
  // Only the memory back end comes back from a restart.
  inv.reply.resolve_null();
}

}  // namespace

std::optional<std::string_view> site_page_url(std::string_view page) {
  for (const auto& [name, url] : kSitePages)
    if (name == page) return url;
  return std::nullopt;
}

Status install_update(App& app) {
  auto installed = updater::install_pending_update(app);
  if (!installed) (void)refresh_tray_menu(app);
  return installed;
}

void register_update_commands(CommandTable& table) {
  table.add_sync("open_link", open_link);
  table.add_sync("update_status", update_status);
  table.add_sync("update_install", update_install);
}

}  // namespace sv::app

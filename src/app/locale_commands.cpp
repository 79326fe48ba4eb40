/*
 * Reads and changes the interface locale and lists the codes of the engine's language table. A
 * change runs through the settings record, the locale in force, the tray menu and an event to the
 * windows, in that order, and the reply comes last. The locale in force is kept apart from the
 * settings record, under its own mutex.
 */
#include "app/locale_commands.hpp"

#include "app/tray_menu.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"
#include "core/commands.hpp"
#include "engine/languages.hpp"

namespace sv::app {

using core::App;
using core::AppState;
using core::arg_ok;
using core::Args;
using core::CommandTable;
using core::Settings;

namespace {

void get_locale(App& app, platform::Invocation& inv) { inv.reply.resolve(Json(app.state().locale_copy())); }

void set_locale(App& app, platform::Invocation& inv) {
  auto locale = Args(inv).string("locale");
  if (!arg_ok(inv, locale)) return;
  if (*locale != "vi" && *locale != "en") {
    inv.reply.reject_text("unsupported locale: " + *locale);
    return;
  }
  AppState& state = app.state();
  // A failed save is reported, yet the locale is put in force all the same:
  // the record in memory holds it already, and the user's choice acts.
  auto saved = state.change_settings(core::kUiLocaleMember, [&](Settings& s) { s.ui_locale = *locale; });
  {
    std::lock_guard lock(state.locale_mu);
    state.ui_locale = *locale;
  }
  // The call is given no locale, so the new one must be in the state by now.
  auto refreshed = refresh_tray_menu(app);
  if (!refreshed) {
    inv.reply.reject_text(refreshed.error());
    return;
  }
  // Sent before the save's result is looked at: a rejected call may still have changed the
  // language in the windows.
  auto emitted = app.shell().emit_all("locale-changed", dump_compact(Json(*locale)));
  if (!saved) {
    inv.reply.reject_text(saved.error());
    return;
  }
  if (!emitted) {
    inv.reply.reject_text(emitted.error());
    return;
  }
  inv.reply.resolve_null();
}

void list_languages(App&, platform::Invocation& inv) {
  Json codes = Json::array();
  for (const auto& lang : engine::language_table()) codes.push_back(std::string(lang.code));
  inv.reply.resolve(codes);
}

}  // namespace

void register_locale_commands(CommandTable& table) {
  table.add_sync("get_locale", get_locale);
  table.add_sync("set_locale", set_locale);
  table.add_sync("list_languages", list_languages);
}

}  // namespace sv::app

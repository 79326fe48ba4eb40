#include "app/general_commands.hpp"

#include "core/app.hpp"
#include "core/app_state.hpp"
#include "core/commands.hpp"

namespace sv::app {

using core::App;
using core::AppState;
using core::arg_ok;
using core::Args;
using core::CommandTable;
using core::Settings;

namespace {

// Reads one flag of the settings record.
template <bool Settings::*Flag>
void get_flag(App& app, platform::Invocation& inv) {
  AppState& state = app.state();
  bool value;
  {
    std::lock_guard lock(state.settings_mu);
    value = state.settings.*Flag;
  }
  inv.reply.resolve(Json(value));
}

// Sets one flag and saves the record while the lock is held; after a failed
// save the flag stays changed in memory.
template <bool Settings::*Flag>
void set_flag(App& app, platform::Invocation& inv, const char* key, unsigned member) {
  auto value = Args(inv).boolean(key);
  if (!arg_ok(inv, value)) return;
  auto saved = app.state().change_settings(member, [&](Settings& s) { s.*Flag = *value; });
  if (!saved) {
    inv.reply.reject_text(saved.error());
    return;
  }
  inv.reply.resolve_null();
}

// {"saved": true, "reason": null, "detail": null} while changes reach
// settings.json; otherwise "not_read" (the file could not be read, so this
// run leaves it alone) or "not_written" (the last save failed), with the
// text that says why.
void settings_status(App& app, platform::Invocation& inv) {
  core::SettingsSaveStatus status;
  {
    AppState& state = app.state();
    std::lock_guard lock(state.settings_mu);
    status = state.settings_saves.status();
  }
  using Problem = core::SettingsSaveStatus::Problem;
  Json reply = Json::object();
  reply["saved"] = status.problem == Problem::None;
  switch (status.problem) {
    case Problem::None:
      reply["reason"] = nullptr;
      break;
    case Problem::NotRead:
      reply["reason"] = "not_read";
      break;
    case Problem::NotWritten:
      reply["reason"] = "not_written";
      break;
  }
  reply["detail"] = status.problem == Problem::None ? Json(nullptr) : Json(status.detail);
  inv.reply.resolve(reply);
}

// Linux has no permission model for reading the selection or the screen.
void get_permissions(App&, platform::Invocation& inv) {
  Json report = Json::object();
  report["accessibility"] = true;
  report["screen_recording"] = true;
  inv.reply.resolve(report);
}

void request_permission(App&, platform::Invocation& inv) {
  Args args(inv);
  auto permission = args.string("permission");
  if (!arg_ok(inv, permission)) return;
  if (*permission != "accessibility" && *permission != "screen_recording") {
    inv.reply.reject_text(args.error("permission", "expected `accessibility` or `screen_recording`"));
    return;
  }
  inv.reply.resolve_null();
}

// "on" or "off"; a failed query reads as "off".
std::string autostart_state(App& app) {
  auto enabled = app.shell().autostart().is_enabled();
  return enabled.ok() && *enabled ? "on" : "off";
}

void get_autostart(App& app, platform::Invocation& inv) { inv.reply.resolve(Json(autostart_state(app))); }

void set_autostart(App& app, platform::Invocation& inv) {
  auto enabled = Args(inv).boolean("enabled");
  if (!arg_ok(inv, enabled)) return;
  auto& autostart = app.shell().autostart();
  auto changed = *enabled ? autostart.enable() : autostart.disable();
  if (!changed) {
    inv.reply.reject_text(changed.error());
    return;
  }
  inv.reply.resolve(Json(autostart_state(app)));
}

}  // namespace

void register_general_commands(CommandTable& table) {
  table.add_sync("get_onboarding_done", get_flag<&Settings::onboarding_done>);
  table.add_sync("set_onboarding_done", [](App& app, platform::Invocation& inv) {
    set_flag<&Settings::onboarding_done>(app, inv, "done", core::kOnboardingDoneMember);
  });
  table.add_sync("get_show_in_dock", get_flag<&Settings::show_in_dock>);
  table.add_sync("set_show_in_dock", [](App& app, platform::Invocation& inv) {
    set_flag<&Settings::show_in_dock>(app, inv, "show", core::kShowInDockMember);
  });
  table.add_sync("settings_status", settings_status);
  table.add_sync("get_permissions", get_permissions);
  table.add_sync("request_permission", request_permission);
  table.add_sync("get_autostart", get_autostart);
  table.add_sync("set_autostart", set_autostart);
}

}  // namespace sv::app

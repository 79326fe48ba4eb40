/*
 * Reads and replaces the preferences record and puts its values in force in the running program. A
 * new record is decoded, normalised, given its recent targets, applied to the theme, the
 * double-copy switch and the bubble, and only then saved; the reply carries the record in that
 * final form. apply_theme and apply_bubble_settings also serve the start of the program, so both
 * paths put a record in force the same way.
 */
#include "app/prefs_commands.hpp"

#include "capture/bubble_window.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"
#include "core/commands.hpp"

namespace sv::app {

using core::App;
using core::AppState;
using core::arg_ok;
using core::Args;
using core::BubbleStyle;
using core::CommandTable;
using core::decode_prefs;
using core::default_prefs;
using core::encode_prefs;
using core::normalize_prefs;
using core::Prefs;
using core::push_recent_target;
using core::Settings;
using core::Theme;

namespace {

platform::Theme window_theme(Theme t) {
  switch (t) {
    case Theme::Dark:
      return platform::Theme::Dark;
    case Theme::Light:
      return platform::Theme::Light;
    case Theme::System:
      break;
  }
  return platform::Theme::System;
}

void get_prefs(App& app, platform::Invocation& inv) {
  AppState& state = app.state();
  const std::string locale = state.locale_copy();
  Prefs prefs;
  {
    std::lock_guard lock(state.settings_mu);
    prefs = state.settings.prefs ? normalize_prefs(*state.settings.prefs, locale) : default_prefs(locale);
  }
  inv.reply.resolve(encode_prefs(prefs));
}

// The stored target moves to the recent list only when the list arrived empty.
void update_recent_targets(Prefs& prefs, const std::optional<std::string>& stored_target) {
  // With "en" stored, "vi" chosen and an empty list, "en" is pushed first and "vi" second. An
  // unchanged target leaves the list as it arrived.
  if (stored_target && *stored_target == prefs.target_lang) return;
  if (stored_target && prefs.recent_targets.empty()) push_recent_target(prefs, *stored_target);
  push_recent_target(prefs, prefs.target_lang);
}

void set_prefs(App& app, platform::Invocation& inv) {
  Args args(inv);
  auto value = args.value("prefs");
  if (!arg_ok(inv, value)) return;
  auto decoded = decode_prefs(**value);
  if (!decoded) {
    inv.reply.reject_text(args.error("prefs", decoded.error()));
    return;
  }
  AppState& state = app.state();
  Prefs prefs = normalize_prefs(std::move(*decoded), state.locale_copy());

  // Taken before change_settings replaces the record, which would lose the old target.
  std::optional<std::string> stored_target;
  {
    std::lock_guard lock(state.settings_mu);
    if (state.settings.prefs) stored_target = state.settings.prefs->target_lang;
  }
  update_recent_targets(prefs, stored_target);

  // In force before the save: after a failed one the call is rejected, yet the new values already
  // act.
  apply_theme(app, prefs.theme);
  state.double_copy_enabled->store(prefs.double_copy);
  apply_bubble_settings(state.bubble, prefs);
  // apply_bubble_settings only sets fields, so a bubble on the screen is hidden here.
  if (!prefs.bubble) capture::hide_bubble(app);

  auto saved = state.change_settings(core::kPrefsMember, [&](Settings& s) { s.prefs = prefs; });
  if (!saved) {
    inv.reply.reject_text(saved.error());
    return;
  }
  inv.reply.resolve(encode_prefs(prefs));
}

}  // namespace

void apply_theme(App& app, Theme theme) {
  if (auto w = app.shell().window("main")) (void)w->set_theme(window_theme(theme));
}

void apply_bubble_settings(capture::BubbleState& bubble, const Prefs& prefs) {
  // All four fields change under one lock, so a reader that takes it never sees a mix of two
  // records.
  std::lock_guard lock(bubble.settings_mu);
  bubble.excluded = prefs.bubble_excluded;
  bubble.delay = std::chrono::milliseconds(prefs.bubble_delay);
  bubble.enabled = prefs.bubble;
  bubble.icon = prefs.bubble_style == BubbleStyle::Icon;
}

void register_prefs_commands(CommandTable& table) {
  table.add_sync("get_prefs", get_prefs);
  table.add_sync("set_prefs", set_prefs);
}

}  // namespace sv::app

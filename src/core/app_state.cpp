#include "core/app_state.hpp"

namespace sv::app {

std::string AppState::locale_copy() {
  std::lock_guard lock(locale_mu);
  return ui_locale;
}

Settings AppState::settings_copy() {
  std::lock_guard lock(settings_mu);
  return settings;
}

}  // namespace sv::app

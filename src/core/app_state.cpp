/*
 * Ties the three capture parts to the state that owns them, and takes copies of lock-guarded
 * members so that callers can read them without holding a lock.
 */
#include "core/app_state.hpp"

#include <utility>

namespace sv::core {

// All three pointers must be non-null. The references are bound first, because moving a parameter
// into its owning member leaves it null.
AppState::AppState(std::shared_ptr<capture::PopupState> popup_part,
                   std::shared_ptr<capture::BubbleState> bubble_part,
                   std::shared_ptr<capture::CaptureState> capture_part)
    : popup(*popup_part),
      bubble(*bubble_part),
      capture(*capture_part),
      popup_part_(std::move(popup_part)),
      bubble_part_(std::move(bubble_part)),
      capture_part_(std::move(capture_part)) {}

std::string AppState::locale_copy() {
  std::lock_guard lock(locale_mu);
  return ui_locale;
}

Settings AppState::settings_copy() {
  std::lock_guard lock(settings_mu);
  return settings;
}

}  // namespace sv::core

#include "app/commands.hpp"

#include "ai/ai_commands.hpp"
#include "ai/cloud_commands.hpp"
#include "app/deep_links.hpp"
#include "app/general_commands.hpp"
#include "app/history_commands.hpp"
#include "app/locale_commands.hpp"
#include "app/prefs_commands.hpp"
#include "app/update_commands.hpp"
#include "capture/bubble_window.hpp"
#include "capture/popup_commands.hpp"
#include "capture/running_apps.hpp"

namespace sv::app {

using core::CommandTable;

const CommandTable& command_table() {
  static const CommandTable table = [] {
    CommandTable t;
    register_locale_commands(t);
    register_prefs_commands(t);
    register_general_commands(t);
    register_history_commands(t);
    register_link_commands(t);
    register_update_commands(t);
    capture::register_popup_commands(t);
    capture::register_bubble_commands(t);
    capture::register_running_app_commands(t);
    ai::register_cloud_commands(t);
    ai::register_ai_commands(t);
    return t;
  }();
  return table;
}

}  // namespace sv::app

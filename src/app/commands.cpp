#include "app/commands.hpp"

#include "app/deep_links.hpp"
#include "app/general_commands.hpp"
#include "app/history_commands.hpp"
#include "app/locale_commands.hpp"
#include "app/prefs_commands.hpp"
#include "app/update_commands.hpp"
#include "capture/bubble_window.hpp"
#include "capture/popup_commands.hpp"
#include "capture/running_apps.hpp"
#include "providers/ai_commands.hpp"
#include "providers/cloud_commands.hpp"

namespace sv::app {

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
    providers::register_cloud_commands(t);
    providers::register_ai_commands(t);
    return t;
  }();
  return table;
}

}  // namespace sv::app

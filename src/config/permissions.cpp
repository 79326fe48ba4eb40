#include "config/permissions.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace sv::config {
namespace {

// The window labels the grants apply to, matched exactly.
constexpr std::array<std::string_view, 3> kWindows{"main", "popup", "bubble"};

// The bridge operations open to those windows. Showing, hiding, moving,
// resizing, focusing or closing a window is not here: pages ask for those
// through application commands.
constexpr std::array<std::string_view, 7> kGrants{
    "sv|app_version",                                                    // the application
    "sv|listen",         "sv|unlisten",        "sv|emit", "sv|emit_to",  // events
    "sv|start_dragging", "sv|toggle_maximize",                           // windows
};

Status refuse(std::string_view command) {
  return err("command " + std::string(command) + " is not allowed from this page");
}

}  // namespace

bool is_bridge_operation(std::string_view command) { return command.starts_with(kBridgeOperationPrefix); }

Status check_invocation(std::string_view command, std::string_view window_label, PageOrigin origin) {
  if (origin != PageOrigin::Local) return refuse(command);
  if (!is_bridge_operation(command)) return ok();
  bool granted = std::find(kGrants.begin(), kGrants.end(), command) != kGrants.end();
  bool window_known = std::find(kWindows.begin(), kWindows.end(), window_label) != kWindows.end();
  if (granted && window_known) return ok();
  return refuse(command);
}

}  // namespace sv::config

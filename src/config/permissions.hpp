#pragma once
// Who may invoke what through the page bridge. Every page of our own scheme
// may invoke every application command; the bridge's own operations (the
// reserved names "sv|...") are granted one by one, and only to the three
// windows of the application. A page from anywhere else may invoke nothing.

#include <string_view>

#include "base/result.hpp"

namespace sv::config {

// Names of the bridge's own operations start with this.
inline constexpr std::string_view kBridgeOperationPrefix = "sv|";

bool is_bridge_operation(std::string_view command);

enum class PageOrigin {
  Local,    // a page served from the application's embedded files
  Foreign,  // any other address
};

// Succeeds when the invocation may run; otherwise fails with the refusal the
// page receives, which names the command.
Status check_invocation(std::string_view command, std::string_view window_label, PageOrigin origin);

}  // namespace sv::config

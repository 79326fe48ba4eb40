#include "config/permissions.hpp"

#include <gtest/gtest.h>

namespace sv::config {
namespace {

struct Case {
  const char* command;
  const char* window;
  PageOrigin origin;
  bool allowed;
};

TEST(Permissions, EachWindowGetsExactlyItsAccess) {
  const Case cases[] = {
      // Application commands: open to every local page, in any window.
      {"ai_run", "main", PageOrigin::Local, true},
      {"popup_hide", "popup", PageOrigin::Local, true},
      {"bubble_translate", "bubble", PageOrigin::Local, true},
      {"ai_run", "settings-2", PageOrigin::Local, true},
      {"ai_run", "main", PageOrigin::Foreign, false},
      // The granted bridge operations, in the three windows only.
      {"sv|start_dragging", "main", PageOrigin::Local, true},
      {"sv|start_dragging", "bubble", PageOrigin::Local, true},
      {"sv|app_version", "popup", PageOrigin::Local, true},
      {"sv|listen", "bubble", PageOrigin::Local, true},
      {"sv|unlisten", "main", PageOrigin::Local, true},
      {"sv|app_version", "settings-2", PageOrigin::Local, false},
      {"sv|app_version", "Main", PageOrigin::Local, false},
      {"sv|listen", "main", PageOrigin::Foreign, false},
      // Events: every page listens and emits, to all or to one window.
      {"sv|emit", "main", PageOrigin::Local, true},
      {"sv|emit_to", "bubble", PageOrigin::Local, true},
      {"sv|emit", "popup", PageOrigin::Foreign, false},
      {"sv|emit_to", "settings-2", PageOrigin::Local, false},
      // Window changes and plug-in operations are not the page's.
      {"sv|set_size", "main", PageOrigin::Local, false},
      {"sv|hide", "popup", PageOrigin::Local, false},
      {"sv|set_focus", "bubble", PageOrigin::Local, false},
      {"sv|autostart_enable", "main", PageOrigin::Local, false},
      {"sv|deep_link_current", "main", PageOrigin::Local, false},
      {"sv|open_url", "main", PageOrigin::Local, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + c.window);
    Status verdict = check_invocation(c.command, c.window, c.origin);
    EXPECT_EQ(verdict.ok(), c.allowed);
    if (!verdict.ok()) {
      EXPECT_NE(verdict.error().find(c.command), std::string::npos) << verdict.error();
    }
  }
}

}  // namespace
}  // namespace sv::config

#pragma once
// The application on the memory back end, with a data directory of its own:
// what integration tests start, invoke commands on and inspect.

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "app/setup.hpp"
#include "base/json.hpp"
#include "base/runtime.hpp"
#include "capture/popup_state.hpp"
#include "config/context.hpp"
#include "core/app.hpp"
#include "core/app_state.hpp"
#include "platform/memory/memory_desktop.hpp"
#include "platform/memory/memory_shell.hpp"
#include "support/temp_dir.hpp"

namespace sv::testing {

struct AppHarness {
  platform::memory::MemoryShell shell;
  platform::memory::MemoryDesktop desk;
  Runtime runtime{4};
  TempDir dir;
  std::filesystem::path data_dir = dir / "com.sorvane.app";
  core::App app;

  explicit AppHarness(core::AppOptions options = {})
      : app(shell, desk.desktop(), runtime, std::move(options)) {
    shell.script_data_dir(data_dir);
  }

  // Builds the application the way the program does: the shell creates the
  // windows, then runs setup.
  Status start() { return shell.build(config::builtin_context(), app::make_shell_callbacks(app)); }

  core::AppState& state() { return app.state(); }
  std::shared_ptr<platform::memory::MemoryWindow> window(std::string_view label) {
    return shell.memory_window(label);
  }

  // Invokes a command as the page of `window` does and waits for its answer.
  platform::memory::PendingReply invoke(std::string_view command, const Json& args = Json::object(),
                                        std::string_view window = "main") {
    auto reply = shell.invoke(window, command, args);
    EXPECT_TRUE(reply.wait(shell.memory_loop())) << command << " was not answered";
    return reply;
  }
  // The value of a command that must succeed.
  Json call(std::string_view command, const Json& args = Json::object()) {
    auto reply = invoke(command, args);
    EXPECT_TRUE(reply.ok()) << command << ": " << reply.json();
    auto value = parse_json_strict(reply.json());
    return value.ok() ? *value : Json();
  }
  // The error text of a command that must fail with a message.
  std::string fail(std::string_view command, const Json& args = Json::object()) {
    auto reply = invoke(command, args);
    EXPECT_FALSE(reply.ok()) << command << " succeeded: " << reply.json();
    auto value = parse_json_strict(reply.json());
    return value.ok() && value->is_string() ? value->get<std::string>() : reply.json();
  }
};

}  // namespace sv::testing

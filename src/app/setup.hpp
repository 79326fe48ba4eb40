#pragma once
// Start-up of the application: the callbacks the shell runs, the setup
// routine and its two rules (the interface locale, the cloud base address).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "platform/shell.hpp"

namespace sv::core {
class App;
}  // namespace sv::core

namespace sv::app {

// The stored locale when it is exactly "vi" or "en"; otherwise the primary
// language of the first preferred interface language ("vi_VN.UTF-8",
// "VI-VN" give "vi"); "en" in every other case.
std::string pick_interface_locale(const std::optional<std::string>& stored,
                                  const std::vector<std::string>& preferred);

// `SV_SERVER_URL` when it holds more than white space, else the built-in
// address; trimmed, without trailing "/".
std::string cloud_base_address(const std::optional<std::string>& env_value, std::string_view builtin);

// Runs once on the loop thread before any event or command is delivered.
Status setup(core::App& app);

// The setup callback, the window-event hook and the command dispatcher.
platform::ShellCallbacks make_shell_callbacks(core::App& app);

}  // namespace sv::app

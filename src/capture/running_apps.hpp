#pragma once
// Which program is which: the name of a process's executable, in the form
// the bubble's exclusion list stores, and the running programs that show a
// titled window, for the list the settings offer (`list_running_apps`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "platform/desktop.hpp"

namespace sv::core {
class App;
class CommandTable;
}  // namespace sv::core

namespace sv::capture {

struct RunningApp {
  std::string bundle_id;  // the executable's file name, lower-cased
  std::string name;       // for people; may be empty
  bool operator==(const RunningApp&) const = default;
};

// The last component of an executable's path (after "/" or "\"), without
// the " (deleted)" the kernel adds to a replaced file, valid UTF-8 and
// lower-cased by the full Unicode mapping.
std::string exe_name_from_path(std::string_view path);
// `exe_name_from_path` of the process's executable; none when unreadable.
std::optional<std::string> process_exe_name(platform::Processes& processes, uint32_t pid);

// Every trailing ".exe" removed, the first character upper-cased by the
// full mapping, the rest as it was.
std::string running_app_name(std::string_view exe_name);

// The processes of the visible windows with a title, in window order (a
// process once per window).
std::vector<uint32_t> collect_window_process_ids(const std::vector<platform::TopLevelWindow>& windows);
// One entry per id whose executable can be read, in the order given.
std::vector<RunningApp> running_app_entry(platform::Processes& processes, const std::vector<uint32_t>& pids);
// The list the settings show: the ids sorted and made unique, our own
// program left out, sorted by lower-cased name (stable), repeats folded.
std::vector<RunningApp> list_running_apps(platform::Windows& windows, platform::Processes& processes);

// [{"bundle_id", "name"}, ...]
Json running_apps_json(const std::vector<RunningApp>& apps);

// list_running_apps.
void register_running_app_commands(core::CommandTable& table);

}  // namespace sv::capture

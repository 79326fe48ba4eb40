/*
 * Builds the list of programs with a titled window. A path becomes a lower-cased file name, which
 * serves as bundle_id, and from that the name for people is derived. list_running_apps joins the
 * steps: window pids, then entries, then removal of our own program, sorting and folding; the
 * command hands the result over as JSON. Nothing is cached, so each call asks the desktop anew.
 */
#include "capture/running_apps.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "core/app.hpp"
#include "core/commands.hpp"

namespace sv::capture {

using core::App;

std::string exe_name_from_path(std::string_view path) {
  constexpr std::string_view kDeleted = " (deleted)";
  // "/opt/Foo/Bar.EXE (deleted)" loses the suffix, then the folders, and ends as "bar.exe". A path
  // without a separator is kept whole; one that ends in a separator gives an empty name.
  if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
  if (auto slash = path.find_last_of("/\\"); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return text::to_lower(text::sanitize_utf8(path));
}

std::optional<std::string> process_exe_name(platform::Processes& processes, uint32_t pid) {
  auto path = processes.executable_path(pid);
  if (!path) return std::nullopt;
  return exe_name_from_path(*path);
}

std::string running_app_name(std::string_view exe_name) {
  // Matches lower case only, which suits names from exe_name_from_path. "setup.exe.exe" gives
  // "Setup"; ".exe" alone leaves nothing and returns an empty name.
  constexpr std::string_view kExe = ".exe";
  while (exe_name.ends_with(kExe)) exe_name.remove_suffix(kExe.size());
  if (exe_name.empty()) return {};
  // The length in bytes of the first character, so that a multi-byte one is not cut: "éditeur"
  // becomes "Éditeur".
  const size_t first = text::decode(exe_name, 0).length;
  return text::to_upper(exe_name.substr(0, first)) + std::string(exe_name.substr(first));
}

std::vector<uint32_t> collect_window_process_ids(const std::vector<platform::TopLevelWindow>& windows) {
  std::vector<uint32_t> pids;
  for (const auto& w : windows)
    if (w.visible && !w.title.empty()) pids.push_back(w.pid);
  return pids;
}

std::vector<RunningApp> running_app_entry(platform::Processes& processes, const std::vector<uint32_t>& pids) {
  std::vector<RunningApp> out;
  for (uint32_t pid : pids) {
    auto exe = process_exe_name(processes, pid);
    if (!exe) continue;  // gone, or not ours to look at
    out.push_back(RunningApp{*exe, running_app_name(*exe)});
  }
  return out;
}

std::vector<RunningApp> list_running_apps(platform::Windows& windows, platform::Processes& processes) {
  const auto own = process_exe_name(processes, processes.own_pid());
  auto pids = collect_window_process_ids(windows.top_level_windows());
  // std::unique drops only neighbouring repeats, hence the sort; a process with several windows is
  // then looked up once.
  std::sort(pids.begin(), pids.end());
  pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
  auto apps = running_app_entry(processes, pids);
  // Compared by executable name, not by pid, so another running instance of our program is left
  // out too. When our own name can't be read, nothing is removed.
  if (own) std::erase_if(apps, [&](const RunningApp& a) { return a.bundle_id == *own; });
  std::vector<std::pair<std::string, RunningApp>> keyed;
  keyed.reserve(apps.size());
  // std::move is only a cast here: the key is made from the name before the pair takes the entry
  // over.
  for (auto& a : apps) keyed.emplace_back(text::to_lower(a.name), std::move(a));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<RunningApp> out;
  // Looks only at the entry kept last, so it relies on the sort. Entries that share a name but
  // differ in bundle_id, such as "foo" and "foo.exe", both stay.
  for (auto& [key, a] : keyed)
    if (out.empty() || out.back().bundle_id != a.bundle_id) out.push_back(std::move(a));
  return out;
}

Json running_apps_json(const std::vector<RunningApp>& apps) {
  Json list = Json::array();
  for (const auto& a : apps) {
    Json j = Json::object();
    j["bundle_id"] = a.bundle_id;
    j["name"] = a.name;
    list.push_back(std::move(j));
  }
  return list;
}

void register_running_app_commands(core::CommandTable& table) {
  table.add_sync("list_running_apps", [](App& app, platform::Invocation& inv) {
    const auto& d = app.desktop();
    inv.reply.resolve(running_apps_json(list_running_apps(*d.windows, *d.processes)));
  });
}

}  // namespace sv::capture

/*
 * Keeps a process-wide list of the variables this program has overridden, with the value each had
 * before. The setters fill the list; new_launch_context and user_environment read it to rebuild
 * the user's environment for a child or a successor. One mutex guards the list, and an override
 * made with plain setenv would not be undone. The render node search stands apart and only reads a
 * directory.
 */
#include "platform/linux/own_environment.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sv::platform::linux_desktop {
namespace {

struct Replaced {
  std::string name;
  // Empty when the variable was not set at all, which differs from being set to an empty string:
  // the first is undone by unsetting it.
  std::optional<std::string> before;
};

std::mutex& replaced_mu() {
  static std::mutex mu;
  return mu;
}

std::vector<Replaced>& replaced() {
  static std::vector<Replaced> list;
  return list;
}

}  // namespace

void set_own_env(const char* name, const char* value) {
  std::lock_guard lock(replaced_mu());
  bool known = false;
  for (const auto& r : replaced()) known = known || r.name == name;
  // Only the first override records a value. Going from "a" to "b" to "c" keeps "a"; recording
  // again would save our own "b" as the user's.
  if (!known) {
    const char* before = std::getenv(name);
    replaced().push_back({name, before ? std::optional<std::string>(before) : std::nullopt});
  }
  ::setenv(name, value, 1);
}

void set_own_env_default(const char* name, const char* value) {
  // A variable set to an empty string counts as set and is kept.
  if (!std::getenv(name)) set_own_env(name, value);
}

GAppLaunchContext* new_launch_context() {
  GAppLaunchContext* context = g_app_launch_context_new();
  std::lock_guard lock(replaced_mu());
  for (const auto& r : replaced()) {
    if (r.before)
      g_app_launch_context_setenv(context, r.name.c_str(), r.before->c_str());
    else
      g_app_launch_context_unsetenv(context, r.name.c_str());
  }
  return context;
}

std::vector<std::string> user_environment() {
  std::lock_guard lock(replaced_mu());
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry = *e;
    std::string_view name = entry.substr(0, entry.find('='));
    bool ours = false;
    for (const auto& r : replaced()) ours = ours || r.name == name;
    // With A=1 overridden by A=2, this loop leaves out A=2 and the next one adds A=1. A variable
    // that was unset before is left out here and not added back.
    if (!ours) out.emplace_back(entry);
  }
  for (const auto& r : replaced()) {
    if (r.before) out.push_back(r.name + "=" + *r.before);
  }
  return out;
}

std::string web_render_device(const std::filesystem::path& dri_dir) {
  std::vector<std::pair<unsigned long, std::string>> nodes;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The prefix has 7 characters, so a name must be longer to have any digits after it.
    if (name.size() <= 7 || name.compare(0, 7, "renderD") != 0) continue;
    std::string digits = name.substr(7);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    // Nine digits fit an unsigned long even where it has 32 bits, so stoul cannot overflow.
    if (digits.size() > 9) continue;
    nodes.emplace_back(std::stoul(digits), it->path().string());
  }
  if (nodes.empty()) return (dri_dir / "no-render-node").string();
  // Pairs compare by number first, so renderD128 comes before renderD1000, which sorting by name
  // would reverse.
  return std::min_element(nodes.begin(), nodes.end())->second;
}

}  // namespace sv::platform::linux_desktop

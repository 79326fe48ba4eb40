#include "platform/linux/own_environment.hpp"

#include <unistd.h>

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
  if (!known) {
    const char* before = std::getenv(name);
    replaced().push_back({name, before ? std::optional<std::string>(before) : std::nullopt});
  }
  ::setenv(name, value, 1);
}

void set_own_env_default(const char* name, const char* value) {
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
    if (!ours) out.emplace_back(entry);
  }
  for (const auto& r : replaced()) {
    if (r.before) out.push_back(r.name + "=" + *r.before);
  }
  return out;
}

}  // namespace sv::platform::linux_desktop

#pragma once
// The process's surroundings: preferred interface languages, environment,
// threads, the clock, process identities and the link opener.

#include <filesystem>

#include "platform/desktop.hpp"

namespace sv::platform::linux_desktop {

class LinuxSystem final : public System {
 public:
  std::vector<std::string> preferred_ui_languages() override;
  std::optional<std::string> env(std::string_view name) override;
  Status spawn_thread(std::string_view name, size_t stack_size, std::function<void()> body) override;
  Clock& clock() override;
};

// The preferred languages as the environment gives them: the entries of
// LANGUAGE, then the first of LC_ALL, LC_MESSAGES and LANG that is set.
std::vector<std::string> ui_languages_from(
    const std::function<std::optional<std::string>(const char*)>& getenv);

class LinuxProcesses final : public Processes {
 public:
  uint32_t own_pid() override;
  // The target of /proc/<pid>/exe.
  std::optional<std::string> executable_path(uint32_t pid) override;
  Status open_uri(std::string_view uri) override;
  Result<bool> holds_pseudo_terminal(uint32_t pid) override;
  // This program's executable (what its desktop entries start).
  Result<std::filesystem::path> own_executable();
};

}  // namespace sv::platform::linux_desktop

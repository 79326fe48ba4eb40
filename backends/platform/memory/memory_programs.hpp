#pragma once
// Other programs as the memory back end scripts them: their top-level
// windows, the one in front, process ids, and the addresses we opened.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.hpp"

namespace sv::platform::memory {

class MemoryWindows final : public Windows {
 public:
  std::optional<NativeWindowId> foreground_window() override;
  uint32_t window_pid(NativeWindowId id) override;
  Status activate_window(NativeWindowId id) override;
  std::vector<TopLevelWindow> top_level_windows() override;

  void script_windows(std::vector<TopLevelWindow> windows);
  void script_foreground(std::optional<NativeWindowId> id);
  std::vector<NativeWindowId> activations() const;

 private:
  mutable std::mutex mu_;
  std::vector<TopLevelWindow> windows_;
  std::optional<NativeWindowId> foreground_;
  std::vector<NativeWindowId> activations_;
};

class MemoryProcesses final : public Processes {
 public:
  uint32_t own_pid() override;
  std::optional<std::string> executable_path(uint32_t pid) override;
  Status open_uri(std::string_view uri) override;
  Result<bool> holds_pseudo_terminal(uint32_t pid) override;

  void script_own_pid(uint32_t pid);
  // The executable of `pid`; none: the process is gone.
  void script_executable(uint32_t pid, std::optional<std::string> path);
  void script_open_failure(std::optional<std::string> error);
  // What holds_pseudo_terminal answers for `pid` (unscripted: false).
  void script_pseudo_terminal(uint32_t pid, Result<bool> answer);
  std::vector<std::string> opened() const;

 private:
  mutable std::mutex mu_;
  uint32_t own_pid_ = 4242;
  std::map<uint32_t, std::string> executables_;
  std::map<uint32_t, Result<bool>> terminals_;
  std::optional<std::string> open_failure_;
  std::vector<std::string> opened_;
};

}  // namespace sv::platform::memory

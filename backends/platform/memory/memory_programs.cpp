/*
 * Serves window and process queries from scripted tables and logs the activations and opened
 * addresses. The window list, the foreground id and the process table are independent: changing
 * one does not update or check the others. Both classes lock their own mutex in each call and
 * return copies, so a result does not follow later changes.
 */
#include "platform/memory/memory_programs.hpp"

#include <algorithm>
#include <utility>

namespace sv::platform::memory {

std::optional<NativeWindowId> MemoryWindows::foreground_window() {
  std::lock_guard lock(mu_);
  return foreground_;
}

uint32_t MemoryWindows::window_pid(NativeWindowId id) {
  std::lock_guard lock(mu_);
  for (const auto& w : windows_)
    if (w.id == id) return w.pid;
  // Zero is the answer for an id that is not in the list.
  return 0;
}

Status MemoryWindows::activate_window(NativeWindowId id) {
  std::lock_guard lock(mu_);
  // The id is not looked up in windows_, so activating an unlisted window succeeds as well, and
  // repeated activations are each logged.
  activations_.push_back(id);
  foreground_ = id;
  return ok();
}

std::vector<TopLevelWindow> MemoryWindows::top_level_windows() {
  std::lock_guard lock(mu_);
  return windows_;
}

void MemoryWindows::script_windows(std::vector<TopLevelWindow> windows) {
  std::lock_guard lock(mu_);
  windows_ = std::move(windows);
}

void MemoryWindows::script_foreground(std::optional<NativeWindowId> id) {
  std::lock_guard lock(mu_);
  // Unlike activate_window, this adds nothing to the activation log.
  foreground_ = id;
}

std::vector<NativeWindowId> MemoryWindows::activations() const {
  std::lock_guard lock(mu_);
  return activations_;
}

uint32_t MemoryProcesses::own_pid() {
  std::lock_guard lock(mu_);
  return own_pid_;
}

std::optional<std::string> MemoryProcesses::executable_path(uint32_t pid) {
  std::lock_guard lock(mu_);
  auto it = executables_.find(pid);
  if (it == executables_.end()) return std::nullopt;
  return it->second;
}

void MemoryProcesses::script_executable(uint32_t pid, std::optional<std::string> path) {
  std::lock_guard lock(mu_);
  if (path)
    executables_[pid] = std::move(*path);
  else
    executables_.erase(pid);
}

Status MemoryProcesses::open_uri(std::string_view uri) {
  std::lock_guard lock(mu_);
  // A failed open is not logged, so opened() holds only the addresses that were accepted.
  if (open_failure_) return err(*open_failure_);
  opened_.emplace_back(uri);
  return ok();
}

Result<bool> MemoryProcesses::holds_pseudo_terminal(uint32_t pid) {
  std::lock_guard lock(mu_);
  auto it = terminals_.find(pid);
  // A scripted answer may itself be an error, which is passed on as it is.
  return it == terminals_.end() ? Result<bool>(false) : it->second;
}

void MemoryProcesses::script_pseudo_terminal(uint32_t pid, Result<bool> answer) {
  std::lock_guard lock(mu_);
  // Replaces an earlier answer for the same pid, and unlike operator[] does not need a
  // default-constructed Result.
  terminals_.insert_or_assign(pid, std::move(answer));
}

void MemoryProcesses::script_own_pid(uint32_t pid) {
  std::lock_guard lock(mu_);
  own_pid_ = pid;
}

void MemoryProcesses::script_open_failure(std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  open_failure_ = std::move(error);
}

std::vector<std::string> MemoryProcesses::opened() const {
  std::lock_guard lock(mu_);
  return opened_;
}

}  // namespace sv::platform::memory

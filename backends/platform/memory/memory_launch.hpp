#pragma once
// How the program is started, in memory: the deep links of the launch and
// later ones the test delivers, and the autostart switch.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell.hpp"

namespace sv::platform::memory {

class MemoryDeepLinks final : public DeepLinks {
 public:
  Result<std::vector<std::string>> current_urls() override;
  void listen(std::function<void(const std::string& payload)> listener) override;

  void script_launch_urls(std::vector<std::string> urls);
  void script_launch_failure(std::string error);
  // Delivers a "deep-link://new-url" payload to the listener.
  void deliver(const std::string& payload);
  bool has_listener() const;

 private:
  mutable std::mutex mu_;
  Result<std::vector<std::string>> launch_{std::vector<std::string>{}};
  std::function<void(const std::string&)> listener_;
};

class MemoryAutostart final : public Autostart {
 public:
  Result<bool> is_enabled() override;
  Status enable() override;
  Status disable() override;

  void script_failure(std::optional<std::string> error);
  bool enabled() const;

 private:
  mutable std::mutex mu_;
  bool enabled_ = false;
  std::optional<std::string> failure_;
};

}  // namespace sv::platform::memory

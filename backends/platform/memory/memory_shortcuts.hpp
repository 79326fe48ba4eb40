#pragma once
// Global shortcuts of the memory shell: what is registered, combinations
// another program holds, and presses the test delivers.

#include <mutex>
#include <vector>

#include "platform/shell.hpp"

namespace sv::platform::memory {

class MemoryShortcuts final : public GlobalShortcuts {
 public:
  explicit MemoryShortcuts(ShortcutHandler handler);
  Status register_shortcut(const Shortcut& s) override;
  Status unregister_shortcut(const Shortcut& s) override;
  bool is_registered(const Shortcut& s) const override;

  std::vector<Shortcut> registered() const;
  // A combination another program holds: registering it fails.
  void script_owned_elsewhere(const Shortcut& s);
  // Delivers a press or release as the facility would (loop thread).
  void press(const Shortcut& s);
  void release(const Shortcut& s);

 private:
  ShortcutHandler handler_;
  mutable std::mutex mu_;
  std::vector<Shortcut> registered_;
  std::vector<Shortcut> owned_elsewhere_;
};

}  // namespace sv::platform::memory

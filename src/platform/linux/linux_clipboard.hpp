#pragma once
// The clipboard and the PRIMARY selection. A stand-in until the capture
// work brings the selection thread: every read fails cleanly.

#include "platform/desktop.hpp"

namespace sv::platform::linux_desktop {

class LinuxClipboard final : public Clipboard {
 public:
  Result<std::string> read_text() override { return err("the clipboard is not available yet"); }
  void write_text(std::string_view) override {}
  Result<RgbaImage> read_image() override { return err("the clipboard is not available yet"); }
  uint64_t sequence() override { return 0; }
  std::optional<std::string> read_primary() override { return std::nullopt; }
  std::optional<uint32_t> primary_owner_pid() override { return std::nullopt; }
  uint64_t primary_sequence() override { return 0; }
};

}  // namespace sv::platform::linux_desktop

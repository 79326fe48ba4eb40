#pragma once
// The Clipboard interface over the selection thread. Text from other
// programs is cut at its first NUL and made valid UTF-8 here; images are
// decoded from "image/png" or "image/bmp".

#include <functional>
#include <memory>

#include "platform/desktop.hpp"
#include "platform/linux/x11_selection.hpp"

namespace sv::platform::linux_desktop {

struct ClipboardLimits {
  size_t max_text_bytes = 8u << 20;
  size_t max_image_bytes = 64u << 20;
};

class X11Clipboard final : public Clipboard {
 public:
  // `primary_owner_pid` tells the process that owns PRIMARY.
  // With `loop`, reads made on its thread ask GTK directly when our own
  // windows own the selection (GTK answers others only while that loop
  // runs).
  X11Clipboard(SelectionThread& selections, std::function<std::optional<uint32_t>()> primary_owner_pid,
               ClipboardLimits limits = {}, const EventLoop* loop = nullptr)
      : selections_(selections),
        primary_owner_pid_(std::move(primary_owner_pid)),
        limits_(limits),
        loop_(loop) {}

  Result<std::string> read_text() override;
  void write_text(std::string_view text) override;
  Result<RgbaImage> read_image() override;
  uint64_t sequence() override;
  bool wait_for_change(uint64_t seen, std::chrono::milliseconds limit) override;
  std::optional<std::string> read_primary(size_t max_bytes = SIZE_MAX) override;
  std::optional<uint32_t> primary_owner_pid() override;
  uint64_t primary_sequence() override;
  bool save_to_manager(std::chrono::milliseconds limit) override;

 private:
  Result<std::string> read_selection_text(Selection which, size_t max_bytes);

  SelectionThread& selections_;
  std::function<std::optional<uint32_t>()> primary_owner_pid_;
  ClipboardLimits limits_;
  const EventLoop* loop_;
};

// Text as another program gave it: up to the first NUL, valid UTF-8
// (STRING data is Latin-1).
std::string clean_selection_text(std::string_view bytes, bool latin1);

}  // namespace sv::platform::linux_desktop

#pragma once
// The region snip and OCR, scripted: what the next snip puts on the
// clipboard (at once, or when the test finishes it) and what recognition
// returns.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.hpp"
#include "platform/memory/memory_clipboard.hpp"

namespace sv::platform::memory {

class MemoryScreenText final : public ScreenText {
 public:
  explicit MemoryScreenText(MemoryClipboard& clipboard);
  Status launch_region_snip(std::string_view hint) override;
  SnipState region_snip_state() override;
  Result<std::string> recognize(const RgbaImage& image, std::chrono::milliseconds limit) override;

  // What the next snip does at once: put this image on the clipboard (none:
  // the user cancels), or fail to launch.
  void script_snip(std::optional<RgbaImage> image);
  void script_snip_launch_failure(std::optional<std::string> error);
  // Later snips stay showing until finish_snip: the user marks `image` (its
  // image reaching the clipboard or not) or cancels (none).
  void script_snip_waits();
  void finish_snip(std::optional<RgbaImage> image, bool reaches_clipboard = true);
  std::string last_hint() const;
  void script_ocr(Result<std::string> result);
  int snips() const;

 private:
  MemoryClipboard& clipboard_;
  mutable std::mutex mu_;
  std::optional<RgbaImage> snip_image_;
  std::optional<std::string> launch_failure_;
  bool waits_ = false;
  SnipState state_ = SnipState::Cancelled;
  std::string hint_;
  Result<std::string> ocr_{std::string{}};
  int snips_ = 0;
};

}  // namespace sv::platform::memory

#pragma once
// The region snip and OCR, scripted: what the next snip puts on the
// clipboard and what recognition returns.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "platform/desktop.hpp"
#include "platform/memory/memory_clipboard.hpp"

namespace sv::platform::memory {

class MemoryScreenText final : public ScreenText {
 public:
  explicit MemoryScreenText(MemoryClipboard& clipboard);
  Status launch_region_snip() override;
  Result<std::string> recognize(const RgbaImage& image, std::chrono::milliseconds limit) override;

  // What the next snip does: put this image on the clipboard (none: the user
  // cancels), or fail to launch.
  void script_snip(std::optional<RgbaImage> image);
  void script_snip_launch_failure(std::optional<std::string> error);
  void script_ocr(Result<std::string> result);
  int snips() const;

 private:
  MemoryClipboard& clipboard_;
  mutable std::mutex mu_;
  std::optional<RgbaImage> snip_image_;
  std::optional<std::string> launch_failure_;
  Result<std::string> ocr_{std::string{}};
  int snips_ = 0;
};

}  // namespace sv::platform::memory

#pragma once
// The region snip and OCR, scripted: the region the next snip marks (at
// once, or when the test finishes it) and what recognition returns.

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/desktop.hpp"

namespace sv::platform::memory {

class MemoryScreenText final : public ScreenText {
 public:
  Status launch_region_snip(std::string_view hint) override;
  SnipState region_snip_state() override;
  Result<RgbaImage> take_marked_region() override;
  Result<std::string> recognize(const RgbaImage& image, std::chrono::milliseconds limit) override;

  // What the next snip does at once: mark this region (none: the user
  // cancels), or fail to launch.
  void script_snip(std::optional<RgbaImage> image);
  void script_snip_launch_failure(std::optional<std::string> error);
  // Later snips stay showing until finish_snip: the user marks `image` (its
  // image kept for the taking or lost) or cancels (none).
  void script_snip_waits();
  void finish_snip(std::optional<RgbaImage> image, bool kept = true);
  std::string last_hint() const;
  void script_ocr(Result<std::string> result);
  int snips() const;

 private:
  mutable std::mutex mu_;
  std::optional<RgbaImage> snip_image_;
  std::optional<std::string> launch_failure_;
  bool waits_ = false;
  SnipState state_ = SnipState::Cancelled;
  std::optional<RgbaImage> marked_;
  std::string hint_;
  Result<std::string> ocr_{std::string{}};
  int snips_ = 0;
};

}  // namespace sv::platform::memory

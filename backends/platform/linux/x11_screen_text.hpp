#pragma once
// Screen text: the region overlay hands the marked region over in memory,
// never through the clipboard, so the user's clipboard stays as it was;
// Tesseract reads images.

#include <atomic>
#include <mutex>
#include <optional>

#include "platform/desktop.hpp"
#include "platform/linux/tesseract_ocr.hpp"

namespace sv::platform::linux_desktop {

class X11ScreenText final : public ScreenText {
 public:
  X11ScreenText(EventLoop& loop, TesseractOcr& ocr) : loop_(loop), ocr_(ocr) {}
  Status launch_region_snip(std::string_view hint) override;
  SnipState region_snip_state() override { return state_.load(); }
  Result<RgbaImage> take_marked_region() override;
  Result<std::string> recognize(const RgbaImage& image, std::chrono::milliseconds limit) override {
    return ocr_.recognize(image, limit);
  }

 private:
  EventLoop& loop_;
  TesseractOcr& ocr_;
  std::atomic<SnipState> state_{SnipState::Cancelled};
  std::mutex region_mu_;
  std::optional<RgbaImage> region_;
};

}  // namespace sv::platform::linux_desktop

#pragma once
// Screen text: the region overlay leaves the marked region on the clipboard
// as an image; Tesseract reads images.

#include <atomic>

#include "platform/desktop.hpp"
#include "platform/linux/tesseract_ocr.hpp"
#include "platform/linux/x11_clipboard.hpp"

namespace sv::platform::linux_desktop {

class X11ScreenText final : public ScreenText {
 public:
  X11ScreenText(EventLoop& loop, X11Clipboard& clipboard, TesseractOcr& ocr)
      : loop_(loop), clipboard_(clipboard), ocr_(ocr) {}
  Status launch_region_snip(std::string_view hint) override;
  SnipState region_snip_state() override { return state_.load(); }
  Result<std::string> recognize(const RgbaImage& image, std::chrono::milliseconds limit) override {
    return ocr_.recognize(image, limit);
  }

 private:
  EventLoop& loop_;
  X11Clipboard& clipboard_;
  TesseractOcr& ocr_;
  std::atomic<SnipState> state_{SnipState::Cancelled};
};

}  // namespace sv::platform::linux_desktop

#pragma once
// The region snip and OCR. A stand-in until the capture work brings the
// overlay and Tesseract.

#include "platform/desktop.hpp"

namespace sv::platform::linux_desktop {

class LinuxScreenText final : public ScreenText {
 public:
  Status launch_region_snip() override { return err("screen capture is not available yet"); }
  Result<std::string> recognize(const RgbaImage&, std::chrono::milliseconds) override {
    return err("text recognition is not available yet");
  }
};

}  // namespace sv::platform::linux_desktop

#include "platform/memory/memory_screen_text.hpp"

#include <utility>

namespace sv::platform::memory {

MemoryScreenText::MemoryScreenText(MemoryClipboard& clipboard) : clipboard_(clipboard) {}

Status MemoryScreenText::launch_region_snip() {
  std::optional<RgbaImage> marked;
  {
    std::lock_guard lock(mu_);
    if (launch_failure_) return err(*launch_failure_);
    ++snips_;
    marked = snip_image_;
  }
  if (marked) clipboard_.script_image(std::move(marked));
  return ok();
}

Result<std::string> MemoryScreenText::recognize(const RgbaImage&, std::chrono::milliseconds) {
  std::lock_guard lock(mu_);
  return ocr_;
}

void MemoryScreenText::script_snip(std::optional<RgbaImage> image) {
  std::lock_guard lock(mu_);
  snip_image_ = std::move(image);
}

void MemoryScreenText::script_snip_launch_failure(std::optional<std::string> error) {
  std::lock_guard lock(mu_);
  launch_failure_ = std::move(error);
}

void MemoryScreenText::script_ocr(Result<std::string> result) {
  std::lock_guard lock(mu_);
  ocr_ = std::move(result);
}

int MemoryScreenText::snips() const {
  std::lock_guard lock(mu_);
  return snips_;
}

}  // namespace sv::platform::memory

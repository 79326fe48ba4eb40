/*
 * Plays a scripted region snip under one mutex. A launch either leaves the snip showing until
 * finish_snip is called from outside, or finishes it at once with the scripted image. finish_snip
 * settles the state and the marked image, which take_marked_region then gives out once.
 * Recognition ignores its arguments and returns the scripted result.
 */
#include "platform/memory/memory_screen_text.hpp"

#include <utility>

namespace sv::platform::memory {

Status MemoryScreenText::launch_region_snip(std::string_view hint) {
  std::optional<RgbaImage> marked;
  {
    std::lock_guard lock(mu_);
    // A failed launch leaves the count, the hint and any image still waiting to be taken as they
    // were.
    if (launch_failure_) return err(*launch_failure_);
    ++snips_;
    hint_ = std::string(hint);
    marked_.reset();
    if (waits_) {
      state_ = SnipState::Showing;
      return ok();
    }
    marked = snip_image_;
  }
  // finish_snip locks mu_ itself and std::mutex is not recursive, so the scope above has to end
  // first.
  finish_snip(std::move(marked));
  return ok();
}

SnipState MemoryScreenText::region_snip_state() {
  std::lock_guard lock(mu_);
  return state_;
}

void MemoryScreenText::finish_snip(std::optional<RgbaImage> image, bool kept) {
  std::lock_guard lock(mu_);
  state_ = image ? SnipState::Marked : SnipState::Cancelled;
  // With `kept` false the state still becomes Marked, yet after a launch cleared marked_ the
  // taking fails.
  if (kept) marked_ = std::move(image);
}

Result<RgbaImage> MemoryScreenText::take_marked_region() {
  std::lock_guard lock(mu_);
  if (!marked_) return err("no region was marked");
  RgbaImage image = std::move(*marked_);
  // A moved-from optional stays engaged; without the reset a second take would return an emptied
  // image.
  marked_.reset();
  return image;
}

void MemoryScreenText::script_snip_waits() {
  std::lock_guard lock(mu_);
  waits_ = true;
}

std::string MemoryScreenText::last_hint() const {
  std::lock_guard lock(mu_);
  return hint_;
}

Result<std::string> MemoryScreenText::recognize(const RgbaImage&, std::chrono::milliseconds) {
  std::lock_guard lock(mu_);
  return ocr_;
}

void MemoryScreenText::script_snip(std::optional<RgbaImage> image) {
  std::lock_guard lock(mu_);
  snip_image_ = std::move(image);
  waits_ = false;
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

/*
 * Records the messages sent to a channel and reads the state of a reply, which copies of a
 * PendingReply share through one pointer.
 */
#include "platform/memory/memory_page.hpp"

namespace sv::platform::memory {

Status MemoryChannel::send(std::string json_text) {
  {
    std::lock_guard lock(mu_);
    // Messages recorded before the close stay readable; only new ones are refused.
    if (closed_) return err("the window is gone");
    messages_.push_back(std::move(json_text));
  }
  cv_.notify_all();
  return ok();
}

std::vector<std::string> MemoryChannel::messages() const {
  std::lock_guard lock(mu_);
  return messages_;
}

bool MemoryChannel::wait_for(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  // The count is checked before sleeping, so messages that came earlier satisfy the wait at once.
  return cv_.wait_for(lock, timeout, [&] { return messages_.size() >= n; });
}

void MemoryChannel::close() {
  std::lock_guard lock(mu_);
  closed_ = true;
}

bool PendingReply::done() const {
  std::lock_guard lock(state_->mu);
  return state_->done;
}

bool PendingReply::ok() const {
  std::lock_guard lock(state_->mu);
  return state_->ok;
}

std::string PendingReply::json() const {
  std::lock_guard lock(state_->mu);
  return state_->json;
}

int PendingReply::answers() const {
  std::lock_guard lock(state_->mu);
  return state_->answers;
}

bool PendingReply::wait(MemoryLoop& loop, std::chrono::milliseconds timeout) const {
  // The answer may depend on work queued on the loop, so this pumps it instead of blocking on the
  // reply.
  return loop.run_until([this] { return done(); }, timeout);
}

}  // namespace sv::platform::memory

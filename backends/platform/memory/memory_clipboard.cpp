/*
 * Keeps a clipboard and a PRIMARY selection in plain fields behind one mutex. Text and image
 * exclude each other: setting either clears the other, steps the sequence number and notes whether
 * the content came from write_text or from a script call. PRIMARY has its own text, owner and
 * counter, and the busy flag does not affect it. The read calls clean text through as_read, while
 * the inspection getters return the stored bytes as they are.
 */
#include "platform/memory/memory_clipboard.hpp"

#include <utility>

#include "base/text.hpp"

namespace sv::platform::memory {

namespace {

// What any clipboard read hands the program: valid UTF-8, cut at the first
// NUL.
std::string as_read(const std::string& raw) {
  // Without a NUL, find gives npos and substr keeps the whole string; the bytes "ab", NUL, "cd"
  // come back as "ab".
  return text::sanitize_utf8(std::string_view(raw).substr(0, raw.find('\0')));
}

}  // namespace

Result<std::string> MemoryClipboard::read_text() {
  std::lock_guard lock(mu_);
  // Counted before the checks, so reads that fail count too.
  ++text_reads_;
  if (busy_) return err("the clipboard is busy");
  if (!text_) return err("the clipboard holds no text");
  return as_read(*text_);
}

void MemoryClipboard::write_text(std::string_view text) {
  std::lock_guard lock(mu_);
  // A write while busy leaves no trace: content, sequence, ownership and the write log all stay as
  // they were.
  if (busy_) return;
  text_ = std::string(text);
  image_.reset();
  ++sequence_;
  owned_ = true;
  writes_.emplace_back(text);
}

Result<RgbaImage> MemoryClipboard::read_image() {
  std::lock_guard lock(mu_);
  if (busy_) return err("the clipboard is busy");
  if (!image_) return err("the clipboard holds no image");
  return *image_;
}

uint64_t MemoryClipboard::sequence() {
  std::lock_guard lock(mu_);
  return sequence_;
}

std::optional<std::string> MemoryClipboard::read_primary(size_t max_bytes) {
  std::lock_guard lock(mu_);
  // The limit applies to the stored size, before the cut at a NUL, and a size equal to max_bytes
  // still passes.
  if (!primary_ || primary_->size() > max_bytes) return std::nullopt;
  return as_read(*primary_);
}

std::optional<uint32_t> MemoryClipboard::primary_owner_pid() {
  std::lock_guard lock(mu_);
  return primary_pid_;
}

uint64_t MemoryClipboard::primary_sequence() {
  std::lock_guard lock(mu_);
  return primary_sequence_;
}

bool MemoryClipboard::save_to_manager(std::chrono::milliseconds limit) {
  std::lock_guard lock(mu_);
  // The request is recorded even when the answer is false.
  manager_saves_.push_back(limit);
  return owned_ && manager_keeps_;
}

// A new owner replaces the whole content.
void MemoryClipboard::script_text(std::optional<std::string> text) {
  std::lock_guard lock(mu_);
  text_ = std::move(text);
  image_.reset();
  ++sequence_;
  owned_ = false;
}

void MemoryClipboard::script_image(std::optional<RgbaImage> image) {
  std::lock_guard lock(mu_);
  image_ = std::move(image);
  // Passing no image still drops the text, which leaves the clipboard empty under a new sequence
  // number.
  text_.reset();
  ++sequence_;
  owned_ = false;
}

void MemoryClipboard::script_busy(bool busy) {
  std::lock_guard lock(mu_);
  busy_ = busy;
}

void MemoryClipboard::script_primary(std::optional<std::string> text, std::optional<uint32_t> owner_pid) {
  std::lock_guard lock(mu_);
  primary_ = std::move(text);
  primary_pid_ = owner_pid;
  ++primary_sequence_;
}

std::optional<std::string> MemoryClipboard::text() const {
  std::lock_guard lock(mu_);
  return text_;
}

std::vector<std::string> MemoryClipboard::writes() const {
  std::lock_guard lock(mu_);
  return writes_;
}

int MemoryClipboard::text_reads() const {
  std::lock_guard lock(mu_);
  return text_reads_;
}

void MemoryClipboard::script_manager(bool keeps) {
  std::lock_guard lock(mu_);
  manager_keeps_ = keeps;
}

std::vector<std::chrono::milliseconds> MemoryClipboard::manager_saves() const {
  std::lock_guard lock(mu_);
  return manager_saves_;
}

}  // namespace sv::platform::memory

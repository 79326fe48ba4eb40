#pragma once
// A scripted clipboard and PRIMARY selection, with the writes we made and
// the hand-overs to a clipboard manager.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.hpp"

namespace sv::platform::memory {

class MemoryClipboard final : public Clipboard {
 public:
  Result<std::string> read_text() override;
  void write_text(std::string_view text) override;
  Result<RgbaImage> read_image() override;
  uint64_t sequence() override;
  std::optional<std::string> read_primary(size_t max_bytes = SIZE_MAX) override;
  std::optional<uint32_t> primary_owner_pid() override;
  uint64_t primary_sequence() override;
  bool save_to_manager(std::chrono::milliseconds limit) override;

  // Scripting: what another program puts there (each call bumps the sequence).
  void script_text(std::optional<std::string> text);
  void script_image(std::optional<RgbaImage> image);
  void script_busy(bool busy);  // reads fail, writes do nothing
  void script_primary(std::optional<std::string> text, std::optional<uint32_t> owner_pid);
  // Whether a clipboard manager runs and keeps what it is asked to.
  void script_manager(bool keeps);
  // Inspection.
  std::optional<std::string> text() const;
  std::vector<std::string> writes() const;                       // every write_text, in order
  int text_reads() const;                                        // read_text calls so far
  std::vector<std::chrono::milliseconds> manager_saves() const;  // each save's limit

 private:
  mutable std::mutex mu_;
  std::optional<std::string> text_;
  std::optional<RgbaImage> image_;
  bool busy_ = false;
  uint64_t sequence_ = 1;
  std::optional<std::string> primary_;
  std::optional<uint32_t> primary_pid_;
  uint64_t primary_sequence_ = 1;
  std::vector<std::string> writes_;
  int text_reads_ = 0;
  bool owned_ = false;  // the last change was our own write
  bool manager_keeps_ = false;
  std::vector<std::chrono::milliseconds> manager_saves_;
};

}  // namespace sv::platform::memory

#pragma once
// A window of the memory shell: it records every operation and emitted
// event, and takes scripted sizes, scales, monitors and failures.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory/memory_screens.hpp"
#include "platform/shell.hpp"

namespace sv::platform::memory {

// Logical to physical pixels, never undefined for NaN or huge values.
uint32_t to_physical(double logical, double scale);

struct EmittedEvent {
  std::string event;
  std::string payload;  // JSON text
};

class MemoryWindow final : public Window {
 public:
  explicit MemoryWindow(std::string label);
  const std::string& label() const override { return label_; }
  Status show() override;
  Status hide() override;
  Status unminimize() override;
  Status set_focus() override;
  Result<bool> is_visible() override;
  Result<Position> outer_position() override;
  Result<Size> outer_size() override;
  Status set_outer_position(Position p) override;
  Status set_logical_size(double width, double height) override;
  Status set_input_area(std::optional<RoundedArea> area) override;
  Result<double> scale_factor() override;
  Result<std::optional<Monitor>> current_monitor() override;
  Status set_theme(Theme theme) override;
  Status emit(std::string_view event, std::string_view payload_json) override;

  // ---- inspection and scripting (thread-safe) ----
  // Every operation in call order: "show", "hide", "unminimize", "focus",
  // "move x,y", "resize w,h", "theme system|light|dark".
  std::vector<std::string> operations() const;
  void clear_operations();
  std::vector<EmittedEvent> events() const;
  std::vector<EmittedEvent> events_named(std::string_view event) const;
  void clear_events();
  bool visible() const;
  bool focused() const;
  bool minimized() const;
  std::optional<Theme> theme() const;  // none: never set
  Position position() const;

  void set_minimized(bool m);
  void script_size(Size physical);
  void script_scale(double scale);
  void script_monitor(std::optional<Monitor> m);
  // Every operation fails with this text while set.
  void script_failure(std::optional<std::string> error);

 private:
  Status record(std::string op);
  std::string label_;
  mutable std::mutex mu_;
  std::vector<std::string> ops_;
  std::vector<EmittedEvent> events_;
  bool visible_ = false, focused_ = false, minimized_ = false;
  std::optional<Theme> theme_;
  Position position_{};
  Size size_{400, 300};
  double scale_ = 1.0;
  std::optional<Monitor> monitor_ = standard_monitor();
  std::optional<std::string> failure_;
};

}  // namespace sv::platform::memory

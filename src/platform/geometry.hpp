#pragma once
// Screen geometry. Pointer positions, window positions and sizes read back
// from the shell, and monitor areas are physical pixels; configured window
// sizes are logical pixels (physical = logical x scale factor).

#include <cstdint>

namespace sv::platform {

struct PointerPosition {
  double x = 0;
  double y = 0;
  bool operator==(const PointerPosition&) const = default;
};

struct Position {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Position&) const = default;
};

struct Size {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool contains(int32_t px, int32_t py) const {
    return px >= x && py >= y && int64_t(px) < int64_t(x) + width && int64_t(py) < int64_t(y) + height;
  }
  bool operator==(const Rect&) const = default;
};

struct Monitor {
  Rect bounds;     // physical
  Rect work_area;  // physical, the part not covered by panels
  double scale_factor = 1.0;
  bool operator==(const Monitor&) const = default;
};

}  // namespace sv::platform

// A rectangle of the screen in whole pixels, and the topmost of stacked
// windows at a point: plain geometry the toolkit rows, the X server's and the
// compositors' window lists share (so every part may read it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace lnx::rows {

struct Rect {
  int64_t x = 0, y = 0, w = 0, h = 0;
};

// The topmost of the windows (in stacking order, bottom first) that holds
// the point, or nothing.
inline std::optional<size_t> topmostWindowAt(const std::vector<Rect>& stacked, int64_t x, int64_t y) {
  for (size_t k = stacked.size(); k-- > 0;) {
    const Rect& r = stacked[k];
    if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) return k;
  }
  return std::nullopt;
}

}  // namespace lnx::rows

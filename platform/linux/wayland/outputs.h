// The screens of a Wayland session: its outputs as the compositor announces
// them (wl_output, and xdg-output for their places in the compositor's
// logical space), over one libwayland connection to the session's socket,
// whose peer is checked to run as this user. Asked only for the screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rect.h"

namespace lnx::wl {

struct Output {
  std::string name;
  std::optional<rows::Rect> logical;  // xdg-output's place and size, in points
  int64_t x = 0, y = 0;               // wl_output's position (pixels; no xdg-output)
  int64_t pixelWidth = 0, pixelHeight = 0;  // the current mode
  int32_t scale = 1;                  // wl_output's integer scale
  int32_t transform = 0;              // rotated by 90 or 270: the mode's sides swap
};

// A screen in points and its scale: the logical rectangle where xdg-output
// gives one (the scale is then pixels per point, fractional scales too),
// else the mode divided by the integer scale. Nothing for an output with no
// current mode or no size.
struct Screen {
  rows::Rect frame;
  double scale = 1;
};
std::optional<Screen> screenOf(const Output& o);

// The main screen among the outputs: the one whose corner is `preferred`
// (the compositor's focused or primary output, where it says), else the one
// at the origin, else the first.
std::optional<size_t> mainOutput(const std::vector<Output>& outputs,
                                 std::optional<std::pair<int64_t, int64_t>> preferred);

// Mutter's primary monitor's corner in its logical space (the outputs'
// xdg-output positions are in the same space), from DisplayConfig
// (wayland/mutter_display.cpp).
std::optional<std::pair<int64_t, int64_t>> mutterPrimaryOrigin();

// The session's outputs, asked once per run; empty when there is no
// Wayland display or it does not answer in time.
const std::vector<Output>& outputs();

}  // namespace lnx::wl

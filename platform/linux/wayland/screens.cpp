// The plain arithmetic of Wayland screens (wayland/outputs.h): no connection.
#include "wayland/outputs.h"

namespace lnx::wl {

std::optional<Screen> screenOf(const Output& o) {
  if (o.pixelWidth <= 0 || o.pixelHeight <= 0) return std::nullopt;
  // Odd transforms are the quarter turns: with transform 1, a 3840 by 2160 mode counts as 2160
  // wide and 3840 high.
  bool sideways = o.transform % 2 == 1;  // 90 and 270, flipped or not
  int64_t pw = sideways ? o.pixelHeight : o.pixelWidth;
  int64_t ph = sideways ? o.pixelWidth : o.pixelHeight;
  Screen s;
  if (o.logical && o.logical->w > 0 && o.logical->h > 0) {
    s.frame = *o.logical;
    // A mode 3840 pixels wide shown 2560 points wide gives a scale of 1.5.
    s.scale = static_cast<double>(pw) / static_cast<double>(o.logical->w);
    return s;
  }
  // A scale of zero or less counts as 1, which also keeps the divisions below from dividing by
  // zero.
  int32_t scale = o.scale > 0 ? o.scale : 1;
  s.frame = {o.x, o.y, pw / scale, ph / scale};
  s.scale = scale;
  return s;
}

std::optional<size_t> mainOutput(const std::vector<Output>& outputs,
                                 std::optional<std::pair<int64_t, int64_t>> preferred) {
  std::optional<size_t> atOrigin, first;
  for (size_t k = 0; k < outputs.size(); ++k) {
    auto s = screenOf(outputs[k]);
    if (!s) continue;
    if (!first) first = k;
    // Returning at once lets a match beat an origin screen found earlier.
    if (preferred && s->frame.x == preferred->first && s->frame.y == preferred->second) return k;
    if (!atOrigin && s->frame.x == 0 && s->frame.y == 0) atOrigin = k;
  }
  return atOrigin ? atOrigin : first;
}

}  // namespace lnx::wl

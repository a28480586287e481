// Wayland outputs into screens (platform/linux/wayland/outputs.h): points from
// xdg-output's logical size, the scale as pixels per point, the main one.
#include "wayland/outputs.h"

#include <gtest/gtest.h>

using lnx::wl::Output;

namespace {

Output output(int64_t pw, int64_t ph, int32_t scale, std::optional<lnx::rows::Rect> logical, int32_t transform = 0) {
  Output o;
  o.pixelWidth = pw;
  o.pixelHeight = ph;
  o.scale = scale;
  o.logical = logical;
  o.transform = transform;
  return o;
}

TEST(LinuxWaylandScreens, PointsAndScale) {
  struct Case {
    const char* what;
    Output o;
    lnx::rows::Rect frame;
    double scale;
  };
  const Case cases[] = {
      {"scale 1", output(1280, 800, 1, lnx::rows::Rect{0, 0, 1280, 800}), {0, 0, 1280, 800}, 1.0},
      {"integer scale 2", output(2560, 1600, 2, lnx::rows::Rect{0, 0, 1280, 800}), {0, 0, 1280, 800}, 2.0},
      {"fractional 1.5: the logical size tells it", output(1920, 1200, 2, lnx::rows::Rect{1280, 0, 1280, 800}),
       {1280, 0, 1280, 800}, 1.5},
      {"rotated a quarter turn: the mode's sides swap", output(1920, 1080, 1, lnx::rows::Rect{0, 0, 1080, 1920}, 1),
       {0, 0, 1080, 1920}, 1.0},
      {"no xdg-output: the mode over the integer scale", output(2560, 1600, 2, std::nullopt), {0, 0, 1280, 800}, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = lnx::wl::screenOf(c.o);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->frame.x, c.frame.x);
    EXPECT_EQ(s->frame.y, c.frame.y);
    EXPECT_EQ(s->frame.w, c.frame.w);
    EXPECT_EQ(s->frame.h, c.frame.h);
    EXPECT_DOUBLE_EQ(s->scale, c.scale);
  }
  // An output without a current mode is no screen.
  EXPECT_FALSE(lnx::wl::screenOf(output(0, 0, 1, lnx::rows::Rect{0, 0, 1280, 800})));
}

TEST(LinuxWaylandScreens, MainScreen) {
  std::vector<Output> outs = {output(0, 0, 1, std::nullopt),  // no mode yet
                              output(1920, 1080, 1, lnx::rows::Rect{1280, 0, 1920, 1080}),
                              output(1280, 800, 1, lnx::rows::Rect{0, 0, 1280, 800})};
  EXPECT_EQ(lnx::wl::mainOutput(outs, std::make_pair(int64_t{1280}, int64_t{0})), 1u);  // focused or primary
  EXPECT_EQ(lnx::wl::mainOutput(outs, std::make_pair(int64_t{5000}, int64_t{0})), 2u);  // no such output
  EXPECT_EQ(lnx::wl::mainOutput(outs, std::nullopt), 2u);                         // else the one at the origin
  EXPECT_EQ(lnx::wl::mainOutput({outs[0], outs[1]}, std::nullopt), 1u);           // else the first with a mode
  EXPECT_FALSE(lnx::wl::mainOutput({outs[0]}, std::nullopt));
}

}  // namespace

// A compositor's window list (platform/linux/wayland/window_list.h): the
// GNOME Shell extension's answer read into windows, and where a window's
// own extents count from. The lists are cut-down answers of the extension
// under GNOME Shell 43 (the GTK 3 fixture's frame and buffer among them).
#include "wayland/window_list.h"

#include <gtest/gtest.h>

#include <string>

using lnx::wl::extentsOrigin;
using lnx::wl::parseWindowList;

namespace {

std::string rect(int x, int y, int w, int h) {
  return "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + ",\"width\":" + std::to_string(w) +
         ",\"height\":" + std::to_string(h) + "}";
}

std::string window(int pid, const std::string& title, bool focused, bool showing, bool x11, const std::string& frame,
                   const std::string& buffer) {
  return "{\"pid\":" + std::to_string(pid) + ",\"title\":\"" + title + "\",\"focused\":" + (focused ? "true" : "false") +
         ",\"showing\":" + (showing ? "true" : "false") + ",\"x11\":" + (x11 ? "true" : "false") +
         ",\"frame\":" + frame + ",\"buffer\":" + buffer + "}";
}

// GTK 3 (its shadows in the buffer), GTK 4, a minimized window, the XWayland
// fixture and Firefox on top with the focus.
std::string desktop() {
  return "{\"windows\":[" + window(10, "Fixture", false, true, false, rect(319, 135, 640, 457), rect(293, 112, 692, 509)) +
         "," + window(11, "Fixture", false, true, false, rect(0, 32, 640, 420), rect(-14, 20, 668, 449)) + "," +
         window(12, "Hidden", false, false, false, rect(5, 5, 100, 100), rect(5, 5, 100, 100)) + "," +
         window(13, "XWayland fixture", false, true, true, rect(640, 380, 640, 457), rect(630, 372, 660, 475)) + "," +
         window(14, "Page", true, true, false, rect(0, 32, 1280, 768), rect(0, 32, 1280, 768)) + "]}";
}

}  // namespace

TEST(LinuxWindowList, StacksTheShowingWindowsBottomFirstAndListsEveryProcess) {
  auto t = parseWindowList(desktop());
  ASSERT_TRUE(t);
  ASSERT_EQ(t->stacked.size(), 4u);
  EXPECT_EQ(t->stacked[0].pid, 10);
  EXPECT_EQ(t->stacked[3].pid, 14);
  ASSERT_TRUE(t->focused);
  EXPECT_EQ(*t->focused, 3u);
  EXPECT_EQ(t->processes.size(), 5u);
  EXPECT_TRUE(t->processes[3].second);  // the X11 client
  EXPECT_FALSE(t->processes[0].second);
  EXPECT_TRUE(t->stacked[2].xwayland);
  EXPECT_EQ(t->stacked[0].content.x, 319);
  ASSERT_TRUE(t->stacked[0].surface);
  EXPECT_EQ(t->stacked[0].surface->x, 293);
  EXPECT_EQ(t->stacked[0].title, "Fixture");
  // The point over GTK 3's frame where no window above covers it.
  EXPECT_EQ(lnx::sway::windowAt(*t, 900, 500), std::optional<size_t>(3));  // Firefox is above all
}

TEST(LinuxWindowList, AFocusedWindowThatDoesNotShowIsNoFrontmost) {
  auto t = parseWindowList("{\"windows\":[" + window(7, "x", true, false, false, rect(0, 0, 10, 10), rect(0, 0, 10, 10)) + "]}");
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->stacked.empty());
  EXPECT_FALSE(t->focused);
  EXPECT_EQ(t->processes.size(), 1u);
}

TEST(LinuxWindowList, WhatDoesNotReadIsSkippedOrRefused) {
  for (const char* bad : {"", "[]", "{}", "{\"windows\":{}}", "null", "{\"windows\":[1,2]", "not json"})
    EXPECT_FALSE(parseWindowList(bad)) << bad;
  auto t = parseWindowList("{\"windows\":[{\"pid\":0,\"frame\":" + rect(0, 0, 1, 1) + "},{\"pid\":-3,\"frame\":" +
                           rect(0, 0, 1, 1) + "},{\"pid\":\"5\",\"frame\":" + rect(0, 0, 1, 1) +
                           "},{\"pid\":6},{\"pid\":8,\"frame\":{\"x\":0,\"y\":0,\"width\":-4,\"height\":2}},"
                           "{\"pid\":9,\"showing\":true,\"frame\":" + rect(1, 2, 3, 4) + ",\"title\":7,\"focused\":1}]}");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->stacked.size(), 1u);
  EXPECT_EQ(t->stacked[0].pid, 9);
  EXPECT_EQ(t->stacked[0].title, "");
  EXPECT_FALSE(t->focused);  // 1 is no boolean
  EXPECT_FALSE(t->stacked[0].surface);
}

TEST(LinuxWindowList, ExtentsCountFromTheSurfaceOrTheFrameAsTheToolkitsSizeSays) {
  auto t = parseWindowList(desktop());
  ASSERT_TRUE(t);
  const auto& gtk3 = t->stacked[0];
  // GTK 3 reports its frame at the buffer's size: from the buffer's corner.
  EXPECT_EQ(extentsOrigin(gtk3, std::make_pair(692, 509)), std::make_pair(int64_t{293}, int64_t{112}));
  // GTK 4 at the frame's size: from the frame's.
  EXPECT_EQ(extentsOrigin(t->stacked[1], std::make_pair(640, 420)), std::make_pair(int64_t{0}, int64_t{32}));
  // A client's own border (3 px) and title bar (30 px) inside the frame.
  lnx::sway::Window qt;
  qt.content = qt.outer = {50, 82, 646, 453};
  qt.surface = qt.content;
  EXPECT_EQ(extentsOrigin(qt, std::make_pair(640, 420)), std::make_pair(int64_t{53}, int64_t{112}));
  // Nothing that fits: the frame's corner.
  EXPECT_EQ(extentsOrigin(gtk3, std::make_pair(2000, 10)), std::make_pair(int64_t{319}, int64_t{135}));
  EXPECT_EQ(extentsOrigin(gtk3, std::nullopt), std::make_pair(int64_t{319}, int64_t{135}));
}
